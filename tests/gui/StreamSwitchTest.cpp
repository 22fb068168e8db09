// A camera with a main and a sub-stream in a window of its own, resized as
// an operator maximises and restores it: the tile plays the sub-stream while
// small and the main stream while large, switches without a black picture in
// between and without the tile looking stalled, and a stop in the middle of
// a switch ends it at once. The camera's streams have colours of their own
// (main blue, sub yellow), so the screen tells which one plays.

#include "GuiHarness.h"
#include "HardeningSupport.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/NativeVideoWindow.wx.h"
#include "sources/SourceTable.h"
#include "support/TempDir.h"

namespace {

using hardening::Rgb;
using hardening::ScreenPixel;
using std::chrono::steady_clock;

bool IsBlue(const Rgb& p)
{
    return p.r >= 0 && p.r < 70 && p.g < 70 && p.b > 190;
}

bool IsYellow(const Rgb& p)
{
    return p.r > 190 && p.g > 190 && p.b >= 0 && p.b < 70;
}

std::string ColourText(const Rgb& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

long long MsSince(steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since)
        .count();
}

class StreamSwitchTest : public pxwtest::GuiTest {
  protected:
    static constexpr int kCamera = 5;
    static constexpr int kSmallWidth = 480, kSmallHeight = 300;

    // N/A (code 0) reaches plain RTSP; here its devices serve a sub-stream.
    std::string m_protocols = "0 rtsp 554 rtsp://{ip}:{port}/main rtsp://{ip}:{port}/sub\n";
    int m_startWidth = kSmallWidth, m_startHeight = kSmallHeight;

    void PrepareWorkingDir() override
    {
        pxwtest::WriteWholeFile(WorkFile("protocols.txt"), m_protocols);
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        if (HasFatalFailure())
            return;
        server = std::make_unique<hardening::RtspServerProcess>(
            "0xff000000", std::vector<std::string>{"--mount", "/main=640x360,0xff0000ff", "--mount",
                                                   "/sub=320x180,0xffffff00"});
        ASSERT_TRUE(server->Running()) << server->Failure();
        SourceEntry& row = (*g_sourceTable)[kCamera];
        row.used = 1;
        row.type = 0;
        row.address = "127.0.0.1:" + std::to_string(server->Port());
        row.channel = 0;
        // A window of its own, as a floating window: the panel fills it.
        frame = new wxFrame(nullptr, wxID_ANY, "camera", wxPoint(0, 0),
                            wxSize(m_startWidth, m_startHeight), wxBORDER_NONE);
        panel = new IPPanel(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize());
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 3000));
    }

    void TearDown() override
    {
        if (frame) {
            panel->Stop(false);
            frame->Destroy();
            Pump();
        }
        server.reset();
        GuiTest::TearDown();
    }

    // Two points of the picture: its middle and near its top-left corner.
    Rgb Centre() const
    {
        const wxSize size = panel->GetSize();
        const wxPoint at = panel->GetScreenPosition() + wxPoint(size.x / 2, size.y / 2);
        return ScreenPixel(at.x, at.y);
    }
    Rgb Corner() const
    {
        const wxPoint at = panel->GetScreenPosition() + wxPoint(12, 12);
        return ScreenPixel(at.x, at.y);
    }
    Rgb FarCorner() const
    {
        const wxPoint at = panel->GetScreenPosition() + panel->GetSize() - wxSize(12, 12);
        return ScreenPixel(at.x, at.y);
    }

    // What the screen shows of the tile, for a failed check: three points
    // and whether the panel's own window is the one at its middle.
    std::string ScreenText() const
    {
        const wxSize size = panel->GetSize();
        const wxPoint middle = panel->GetScreenPosition() + wxPoint(size.x / 2, size.y / 2);
        const unsigned long shown = hardening::WindowAtPoint(middle.x, middle.y);
        const unsigned long own = static_cast<unsigned long>(NativeVideoWindow(panel));
        return "middle " + ColourText(Centre()) + ", corner " + ColourText(Corner()) +
               ", far corner " + ColourText(FarCorner()) + "; window at the middle " +
               std::to_string(shown) + (shown == own ? " (the panel's)" : " (not the panel's)");
    }

    bool Shows(bool (*colour)(const Rgb&), int timeoutMs)
    {
        return PumpUntil([&] { return colour(Centre()) && colour(Corner()); }, timeoutMs);
    }

    // Resizes the window and samples the picture until it shows `to`
    // everywhere; every sample on the way shows `from` or `to`, never black
    // or anything else, and the tile stays live. Returns how long it took
    // (-1 when `to` never came).
    long long ResizeAndWatch(int width, int height, bool (*from)(const Rgb&),
                             bool (*to)(const Rgb&), const char* what)
    {
        frame->SetSize(width, height);
        // The sink follows the new size within a picture or two.
        EXPECT_TRUE(Shows([](const Rgb& p) { return IsYellow(p) || IsBlue(p); }, 3000)) << what;
        const steady_clock::time_point start = steady_clock::now();
        int samples = 0, strange = 0;
        std::string first;
        bool done = false;
        while (!done && MsSince(start) < 10000) {
            Pump();
            for (const Rgb& p : {Centre(), Corner()}) {
                ++samples;
                if (!from(p) && !to(p) && strange++ == 0)
                    first = ColourText(p);
            }
            EXPECT_EQ(panel->Tile().State(), TileState::Live) << what;
            done = to(Centre()) && to(Corner());
        }
        EXPECT_EQ(strange, 0) << what << ": " << strange << " of " << samples
                              << " samples were neither stream, the first " << first;
        std::printf("%s: %d samples, switched after %lld ms\n", what, samples, MsSince(start));
        return done ? MsSince(start) : -1;
    }

    std::unique_ptr<hardening::RtspServerProcess> server;
    wxFrame* frame = nullptr;
    IPPanel* panel = nullptr;
};

} // namespace

TEST_F(StreamSwitchTest, GrowingSwitchesToTheMainStreamAndShrinkingBackWithoutBlack)
{
    panel->Play(kCamera);
    ASSERT_TRUE(Shows(IsYellow, 10000))
        << "the small tile does not show the sub-stream: " << ColourText(Centre());
    EXPECT_EQ(panel->ChosenStream(), media::StreamKind::Sub);
    ASSERT_TRUE(PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 3000));

    // Maximised.
    EXPECT_GE(ResizeAndWatch(1600, 1000, IsYellow, IsBlue, "grown"), 0);
    EXPECT_EQ(panel->ChosenStream(), media::StreamKind::Main);
    EXPECT_FALSE(panel->Switching());

    // Smaller, but not below the lower threshold: the main stream stays.
    frame->SetSize(800, 500);
    const steady_clock::time_point between = steady_clock::now();
    while (MsSince(between) < 1500) {
        Pump();
        ASSERT_TRUE(IsBlue(Centre())) << "between the thresholds: " << ColourText(Centre());
    }
    EXPECT_FALSE(panel->Switching());
    // Grown again on the same stream: its pictures follow the new size (in
    // a few hundred milliseconds; the bound leaves room for a busy machine,
    // on which the host's next picture at the new size can take seconds).
    frame->SetSize(1000, 625);
    EXPECT_TRUE(PumpUntil([&] { return IsBlue(FarCorner()); }, 10000))
        << "the picture did not grow with the tile: " << ColourText(FarCorner());
    EXPECT_FALSE(panel->Switching());

    // Restored.
    EXPECT_GE(ResizeAndWatch(kSmallWidth, kSmallHeight, IsBlue, IsYellow, "shrunk"), 0);
    EXPECT_EQ(panel->ChosenStream(), media::StreamKind::Sub);

    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find(": main stream, the tile grew to "), std::string::npos) << log;
    EXPECT_NE(log.find(": sub-stream, the tile shrank to "), std::string::npos) << log;
    EXPECT_EQ(log.find("Live -> "), std::string::npos) << "a switch looked like a fault: " << log;
}

// Stop in the middle of a switch ends both streams at once: no wait on the
// user-interface thread, nothing drawn afterwards.
// The toolkit repaints a tile whenever its state strip changes or appears,
// and whenever anything else asks: none of that may cover the picture, not
// even until the sink draws again.
TEST_F(StreamSwitchTest, ARepaintOfAPlayingTileLeavesItsPicture)
{
    panel->Play(kCamera);
    ASSERT_TRUE(Shows(IsYellow, 10000)) << ColourText(Centre());
    ASSERT_TRUE(PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 3000));
    for (int i = 0; i < 20; ++i) {
        // Painted at once, and looked at before the panel's next turn.
        panel->Refresh();
        panel->Update();
        ASSERT_TRUE(IsYellow(Centre())) << ScreenText() << " after repaint " << i;
        Pump();
    }
}

TEST_F(StreamSwitchTest, StopDuringASwitchEndsItAtOnce)
{
    panel->Play(kCamera);
    ASSERT_TRUE(Shows(IsYellow, 10000)) << ColourText(Centre());
    ASSERT_TRUE(PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 3000));
    frame->SetSize(1600, 1000);
    ASSERT_TRUE(PumpUntil([&] { return panel->Switching(); }, 3000));

    const steady_clock::time_point stop = steady_clock::now();
    panel->Stop(false);
    EXPECT_LT(MsSince(stop), 500) << "Stop waited for the streams";
    EXPECT_FALSE(panel->Switching());
    EXPECT_EQ(panel->Graph(), nullptr);
    frame->Refresh();
    EXPECT_TRUE(PumpUntil([&] { return hardening::IsBlack(Centre()); }, 3000))
        << ColourText(Centre());
    const steady_clock::time_point after = steady_clock::now();
    while (MsSince(after) < 1500) {
        Pump();
        ASSERT_TRUE(hardening::IsBlack(Centre()))
            << "a stream drew after Stop: " << ColourText(Centre());
    }
}

// A sub-stream the camera does not serve (a wrong template): the switch is
// given up, the main stream plays on as if nothing happened, and the tile
// does not ask for the sub-stream again.
class BrokenSubStreamTest : public StreamSwitchTest {
  protected:
    BrokenSubStreamTest()
    {
        m_protocols = "0 rtsp 554 rtsp://{ip}:{port}/main rtsp://{ip}:{port}/missing\n";
        m_startWidth = 1600;
        m_startHeight = 1000;
    }
};

TEST_F(BrokenSubStreamTest, AFailedSwitchKeepsTheStreamThatPlays)
{
    panel->Play(kCamera);
    ASSERT_TRUE(Shows(IsBlue, 10000)) << ColourText(Centre());
    ASSERT_TRUE(PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 3000));

    frame->SetSize(kSmallWidth, kSmallHeight);
    ASSERT_TRUE(PumpUntil([&] { return panel->Switching(); }, 3000));
    const steady_clock::time_point start = steady_clock::now();
    while (MsSince(start) < 5000) {
        Pump();
        ASSERT_TRUE(IsBlue(Centre())) << ScreenText() << " after " << MsSince(start) << " ms";
        ASSERT_EQ(panel->Tile().State(), TileState::Live);
    }
    EXPECT_FALSE(panel->Switching());
    EXPECT_EQ(panel->ChosenStream(), media::StreamKind::Main);

    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    const std::string stays = "stays on the main stream: the sub-stream does not play";
    EXPECT_NE(log.find(stays), std::string::npos) << log;
    EXPECT_EQ(log.find(stays), log.rfind(stays)) << "asked again: " << log;
    EXPECT_EQ(log.find("sub-stream, the tile"), std::string::npos) << log;
}

// A small tile of a camera whose sub-stream template is wrong: the attempt
// on the sub-stream fails, the next attempt plays the main stream, and the
// tile stays on it instead of trying the missing stream again and again.
class MissingSubStreamTest : public BrokenSubStreamTest {
  protected:
    MissingSubStreamTest()
    {
        m_startWidth = kSmallWidth;
        m_startHeight = kSmallHeight;
    }
};

TEST_F(MissingSubStreamTest, ASmallTileFallsBackToTheMainStreamAndStaysThere)
{
    panel->Play(kCamera);
    ASSERT_TRUE(Shows(IsBlue, 20000)) << ColourText(Centre());
    ASSERT_TRUE(PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 3000));
    EXPECT_EQ(panel->ChosenStream(), media::StreamKind::Main);
    const steady_clock::time_point start = steady_clock::now();
    while (MsSince(start) < 4000) {
        Pump();
        ASSERT_TRUE(IsBlue(Centre())) << ScreenText() << " after " << MsSince(start) << " ms";
        ASSERT_EQ(panel->Tile().State(), TileState::Live);
    }
    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    const std::string fellBack = "the main stream from the next attempt: the sub-stream does not "
                                 "play: not found";
    EXPECT_NE(log.find(fellBack), std::string::npos) << log;
    EXPECT_EQ(log.find(fellBack), log.rfind(fellBack)) << "tried again: " << log;
}
