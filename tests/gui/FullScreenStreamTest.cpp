// A camera with a main and a sub-stream (main blue, sub yellow) in two wall
// windows of a 3 x 3 wall's size: full screen shows one over the whole
// monitor on the main stream, above the main window, while the other, under
// it, draws nothing; back on its rectangle it plays the sub-stream again
// (its size lies between the thresholds, where a tile keeps what it plays)
// and the other draws again.

#include "GuiHarness.h"
#include "HardeningSupport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SourceTable.h"
#include "support/TempDir.h"
#include "wall/MonitorArrangement.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"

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

uint64_t Drawn(const IPPanel& tile)
{
    const std::shared_ptr<media::StreamHealth> health = tile.CurrentHealth();
    return health ? health->Frames() : 0;
}

class FullScreenStreamTest : public pxwtest::GuiTest {
  protected:
    static constexpr int kCamera = 5;
    const wxRect kMonitor{0, 0, 1920, 1200};
    const wxRect kCell{0, 0, 640, 400};
    const wxRect kNextCell{640, 0, 640, 400};

    void PrepareWorkingDir() override
    {
        g_arrangement = g_monitorWidth = g_monitorHeight = g_monitorCount = 0;
        g_monitorRects = {};
        WriteSettings("[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=0\n"
                      "Width=1920\nHeight=1200\n");
        pxwtest::WriteWholeFile(WorkFile("protocols.txt"),
                                "0 rtsp 554 rtsp://{ip}:{port}/main rtsp://{ip}:{port}/sub\n");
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
        for (const wxRect& cell : {kCell, kNextCell}) {
            auto* window = new IPFrame("Layout Window", cell.GetPosition(), cell.GetSize());
            window->Show();
            g_frames.push_back(window);
            window->m_panel->Play(kCamera);
        }
        shown = g_frames.front();
        other = g_frames.back();
    }

    void TearDown() override
    {
        CloseEachWindow(g_frames);
        Pump();
        server.reset();
        GuiTest::TearDown();
    }

    static Rgb Middle(const wxRect& r)
    {
        return ScreenPixel(r.x + r.width / 2, r.y + r.height / 2);
    }

    // Every point of a 5 x 5 grid over the rectangle shows `colour`: inside
    // the panel's border, above the strip that names the source along the
    // bottom for a few seconds.
    static bool Everywhere(const wxRect& r, bool (*colour)(const Rgb&), std::string* first)
    {
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                const int x = r.x + 8 + (r.width - 16) * i / 4;
                const int y = r.y + 8 + (r.height - 80) * j / 4;
                const Rgb p = ScreenPixel(x, y);
                if (!colour(p)) {
                    if (first)
                        *first = std::to_string(x) + "," + std::to_string(y) + ": " + ColourText(p);
                    return false;
                }
            }
        return true;
    }

    void DoubleClick(IPFrame* window)
    {
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetEventObject(window->m_panel);
        window->m_panel->GetEventHandler()->ProcessEvent(click);
    }

    std::unique_ptr<hardening::RtspServerProcess> server;
    IPFrame* shown = nullptr;
    IPFrame* other = nullptr;
};

} // namespace

TEST_F(FullScreenStreamTest, TheMainStreamOverTheWholeMonitorAndTheSubStreamBackOnItsCell)
{
    for (IPFrame* window : {shown, other}) {
        ASSERT_TRUE(PumpUntil([&] { return IsYellow(Middle(window->GetScreenRect())); }, 15000))
            << "the sub-stream does not show: " << ColourText(Middle(window->GetScreenRect()));
        ASSERT_TRUE(
            PumpUntil([&] { return window->m_panel->Tile().State() == TileState::Live; }, 3000));
        EXPECT_EQ(window->m_panel->ChosenStream(), media::StreamKind::Sub);
    }

    const steady_clock::time_point clicked = steady_clock::now();
    DoubleClick(shown);
    ASSERT_TRUE(PumpUntil([&] { return shown->GetScreenRect() == kMonitor; }, 3000));
    EXPECT_EQ(shown->WallRect(), kCell);
    std::string where;
    EXPECT_TRUE(PumpUntil([&] { return Everywhere(kMonitor, IsBlue, &where); }, 10000))
        << "the main stream does not fill the monitor: " << where;
    std::printf("main stream over the monitor %lld ms after the double click\n", MsSince(clicked));
    EXPECT_EQ(shown->m_panel->ChosenStream(), media::StreamKind::Main);
    // Above the main window too.
    EXPECT_TRUE(IsBlue(Middle(g_appFrame->GetScreenRect())))
        << "the main window covers the picture: "
        << ColourText(Middle(g_appFrame->GetScreenRect()));

    // The window under it is taken for hidden and draws nothing, without
    // its tile looking stalled.
    ASSERT_TRUE(PumpUntil([&] { return other->m_panel->Hidden(); }, 2000));
    EXPECT_FALSE(shown->m_panel->Hidden());
    PumpUntil([] { return false; }, 500);
    const uint64_t drawn = Drawn(*other->m_panel);
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(Drawn(*other->m_panel), drawn) << "drawn while covered";
    EXPECT_EQ(other->m_panel->Tile().State(), TileState::Live);

    const steady_clock::time_point back = steady_clock::now();
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(shown->m_panel);
    shown->m_panel->GetEventHandler()->ProcessEvent(esc);
    ASSERT_TRUE(PumpUntil([&] { return shown->GetScreenRect() == kCell; }, 3000))
        << "back at " << shown->GetScreenRect().x << "," << shown->GetScreenRect().y;
    EXPECT_TRUE(PumpUntil([&] { return Everywhere(kCell, IsYellow, &where); }, 10000))
        << "the sub-stream is not back: " << where;
    std::printf("sub-stream back on the cell %lld ms after Esc\n", MsSince(back));
    EXPECT_EQ(shown->m_panel->ChosenStream(), media::StreamKind::Sub);
    EXPECT_EQ(other->GetScreenRect(), kNextCell);
    ASSERT_TRUE(PumpUntil([&] { return !other->m_panel->Hidden(); }, 2000));
    EXPECT_TRUE(PumpUntil([&] { return Drawn(*other->m_panel) > drawn; }, 3000))
        << "no picture drawn after the full screen";
    EXPECT_TRUE(IsYellow(Middle(kNextCell))) << ColourText(Middle(kNextCell));

    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find(": main stream, the tile grew to 19"), std::string::npos) << log;
    EXPECT_EQ(log.find("Live -> "), std::string::npos) << "a switch looked like a fault: " << log;
}
