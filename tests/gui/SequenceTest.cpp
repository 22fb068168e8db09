// Sequences on the wall: three cameras of their own colours (red, green,
// blue) shown in turn in one tile, every 3 s, with never a picture of
// anything else in between; paused, skipped and resumed from a wall
// window's menu; sent to the wall; ended by a drop.

#include "WallFixture.h"

#include "HardeningSupport.h"

#include <wx/listctrl.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/EventLog.h"
#include "playback/tile/TileMarker.wx.h"
#include "workspace/DragDrop.wx.h"
#include "workspace/IPMenu.wx.h"

namespace {

using hardening::Rgb;
using hardening::ScreenPixel;
using std::chrono::steady_clock;

long long MsSince(steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since)
        .count();
}

// Which camera a pixel shows: 'r', 'g', 'b', or '?' for anything else
// (black above all).
char CameraOf(const Rgb& p)
{
    if (p.r > 170 && p.g < 90 && p.b < 90)
        return 'r';
    if (p.g > 170 && p.r < 90 && p.b < 90)
        return 'g';
    if (p.b > 170 && p.r < 90 && p.g < 90)
        return 'b';
    return '?';
}

std::string ColourText(const Rgb& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

class SequenceTest : public pxwtest::WallGuiTest {
  protected:
    // Rows 1, 2, 3 are the cameras; row 9 stays free.
    void PrepareWorkingDir() override
    {
        m_usedRows = {};
        WallGuiTest::PrepareWorkingDir();
        std::filesystem::create_directories(WorkFile("Sequences"));
        pxwtest::WriteWholeFile(WorkFile("Sequences/Cams.sequence"),
                                "# source seconds\n1 3\n9 3\n2 3\nnot a step\n3 3\n");
    }

    void SetUp() override
    {
        WallGuiTest::SetUp();
        if (HasFatalFailure())
            return;
        int row = 1;
        for (const char* colour : {"0xffff0000", "0xff00ff00", "0xff0000ff"}) {
            cameras.push_back(std::make_unique<hardening::RtspServerProcess>(colour));
            ASSERT_TRUE(cameras.back()->Running()) << cameras.back()->Failure();
            SourceEntry& entry = (*g_sourceTable)[row++];
            entry.used = 1;
            entry.type = 0; // N/A: plain RTSP
            entry.channel = 0;
            entry.address = "127.0.0.1:" + std::to_string(cameras.back()->Port());
        }
    }

    void TearDown() override
    {
        CloseEachWindow(g_frames);
        for (IPPanel* panel : Panels())
            panel->Stop(false);
        Pump();
        cameras.clear();
        WallGuiTest::TearDown();
    }

    // The drag of the sequence list's row `name` released over `panel`, as
    // the toolkit delivers it.
    void DropSequence(const std::string& name, IPPanel* panel)
    {
        Click("ID_SEQUENCE_TAB");
        auto* list = Control<wxListCtrl>("ID_SEQUENCE_LIST");
        ASSERT_NE(list, nullptr);
        const long row = list->FindItem(-1, wxString::FromUTF8(name));
        ASSERT_GE(row, 0) << name << " is not listed";
        wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, list->GetId());
        begin.SetEventObject(list);
        begin.SetIndex(row);
        list->GetEventHandler()->ProcessEvent(begin);
        ASSERT_EQ(g_dragActive, 1);
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(release);
    }

    static wxPoint Middle(const IPPanel* panel)
    {
        const wxSize size = panel->GetSize();
        return panel->GetScreenPosition() + wxPoint(size.x / 2, size.y / 3);
    }
    static wxPoint NearCorner(const IPPanel* panel)
    {
        return panel->GetScreenPosition() + wxPoint(14, 14);
    }

    // The camera both points of the tile show, '?' when they differ or show
    // none of them.
    char Shows(const IPPanel* panel)
    {
        const wxPoint a = Middle(panel), b = NearCorner(panel);
        const char first = CameraOf(ScreenPixel(a.x, a.y));
        return first == CameraOf(ScreenPixel(b.x, b.y)) ? first : '?';
    }

    bool WaitFor(const IPPanel* panel, char camera, int timeoutMs)
    {
        return PumpUntil([&] { return Shows(panel) == camera; }, timeoutMs);
    }

    // The first step's picture, once its tile is live and settled: a tile
    // that starts playing repaints itself once more in its first moments,
    // which is no step change.
    bool FirstStepShows(const IPPanel* panel, char camera)
    {
        if (!WaitFor(panel, camera, 15000) ||
            !PumpUntil([&] { return panel->Tile().State() == TileState::Live; }, 5000))
            return false;
        PumpUntil([] { return false; }, 500);
        return Shows(panel) == camera;
    }

    // Samples the tile until it has changed camera `changes` times (or
    // `timeoutMs` passed): every sample shows one of the cameras, each
    // change goes to the next camera in the sequence's order, and no step
    // shows for less than its dwell. Returns the cameras in the order seen.
    std::string WatchSteps(const IPPanel* panel, int changes, int timeoutMs)
    {
        const steady_clock::time_point start = steady_clock::now();
        std::string seen(1, Shows(panel));
        steady_clock::time_point since = start;
        int samples = 0, strange = 0;
        std::string firstStrange;
        while (static_cast<int>(seen.size()) <= changes && MsSince(start) < timeoutMs) {
            Pump();
            for (const wxPoint& at : {Middle(panel), NearCorner(panel)}) {
                const Rgb p = ScreenPixel(at.x, at.y);
                ++samples;
                const char camera = CameraOf(p);
                if (camera == '?') {
                    if (strange++ == 0)
                        firstStrange =
                            ColourText(p) + " after " + std::to_string(MsSince(start)) + " ms";
                    continue;
                }
                if (camera != seen.back() && at == Middle(panel)) {
                    const long long shown = MsSince(since);
                    // The first step was caught somewhere in its dwell.
                    if (seen.size() > 1)
                        EXPECT_GE(shown, 2500)
                            << "camera " << seen.back() << " showed for " << shown << " ms only";
                    seen += camera;
                    since = steady_clock::now();
                }
            }
        }
        EXPECT_EQ(strange, 0) << strange << " of " << samples
                              << " samples showed none of the cameras, the first " << firstStrange;
        std::printf("%d samples over %lld ms: %s\n", samples, MsSince(start), seen.c_str());
        return seen;
    }

    // What the window's menu offers, by id.
    static std::vector<std::pair<int, wxString>> MenuItems(IPFrame* window)
    {
        IPMenu menu(window);
        menu.Fill();
        std::vector<std::pair<int, wxString>> items;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator() && !item->IsSubMenu())
                items.emplace_back(item->GetId(), item->GetItemLabelText());
        return items;
    }

    void Choose(IPFrame* window, int id)
    {
        IPMenu menu(window);
        menu.Fill();
        menu.SendEvent(id);
        Pump();
    }

    std::vector<std::unique_ptr<hardening::RtspServerProcess>> cameras;
};

// The next camera in the order red, green, blue, red...
char After(char camera)
{
    return camera == 'r' ? 'g' : camera == 'g' ? 'b' : 'r';
}

bool InOrder(const std::string& seen)
{
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i] != After(seen[i - 1]))
            return false;
    return true;
}

} // namespace

TEST_F(SequenceTest, ThreeCamerasStepEveryThreeSecondsWithNoBlackBetween)
{
    IPPanel* panel = Panels().front();
    DropSequence("Cams", panel);
    ASSERT_NE(panel->Sequence(), nullptr);
    EXPECT_EQ(panel->Sequence()->name, "Cams");
    EXPECT_EQ(panel->m_sourceIndex, 1);
    ASSERT_TRUE(FirstStepShows(panel, 'r')) << "the first camera never showed";

    const std::string seen = WatchSteps(panel, 4, 40000);
    EXPECT_EQ(seen.size(), 5u) << seen;
    EXPECT_TRUE(InOrder(seen)) << seen;

    // The label names the sequence and the step; the free row and the bad
    // line of the file are said once in the log, never as a fault of the tile.
    ASSERT_NE(panel->Marker(), nullptr);
    const std::string label = panel->Marker()->Label().utf8_string();
    EXPECT_EQ(label.rfind("Cams ", 0), 0u) << label;
    EXPECT_NE(label.find("/4 \xC2\xB7 Source "), std::string::npos) << label;
    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find("Sequences/Cams.sequence line 5: not a source number and seconds"),
              std::string::npos)
        << log;
    const std::string freeRow =
        "Cams 2/4 \xC2\xB7 Source 9 \xC2\xB7 N/A: skipped: source 9 is not configured";
    const size_t free = log.find(freeRow);
    EXPECT_NE(free, std::string::npos) << log;
    EXPECT_EQ(log.find(freeRow, free + freeRow.size()), std::string::npos)
        << "said more than once: " << log;
    // A step change is no new attempt of the tile.
    EXPECT_EQ(log.find("Live -> Connecting"), std::string::npos)
        << "a step change looked like a new source: " << log;
}

// Sent to the wall, the window goes on with the sequence; its menu pauses
// it (the camera stays for longer than any dwell), skips to the next step
// while paused, and resumes it; a source dropped on it ends the sequence.
TEST_F(SequenceTest, AWallWindowPausesSkipsAndResumesItsSequence)
{
    IPPanel* workspacePanel = Panels().front();
    DropSequence("Cams", workspacePanel);
    ASSERT_TRUE(WaitFor(workspacePanel, 'r', 15000));
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 1u);
    IPFrame* window = g_frames.front();
    IPPanel* panel = window->m_panel;
    ASSERT_NE(panel->Sequence(), nullptr);
    // From the step the workspace shows.
    EXPECT_EQ(panel->SequenceStep(), workspacePanel->SequenceStep());
    ASSERT_TRUE(PumpUntil([&] { return Shows(panel) != '?'; }, 15000));
    ASSERT_TRUE(FirstStepShows(panel, Shows(panel)));
    const std::string running = WatchSteps(panel, 1, 15000);
    ASSERT_EQ(running.size(), 2u) << running;

    EXPECT_EQ(MenuItems(window),
              (std::vector<std::pair<int, wxString>>{{MenuFloatDock, "Float"},
                                                     {MenuStop, "Stop"},
                                                     {MenuFullScreen, "Full screen"},
                                                     {MenuSequencePause, "Pause sequence"},
                                                     {MenuSequenceNext, "Next step"}}));
    Choose(window, MenuSequencePause);
    EXPECT_TRUE(panel->SequencePaused());
    const char held = Shows(panel);
    ASSERT_NE(held, '?');
    const steady_clock::time_point paused = steady_clock::now();
    while (MsSince(paused) < 7000) {
        Pump();
        ASSERT_EQ(Shows(panel), held)
            << "a paused sequence moved on after " << MsSince(paused) << " ms";
    }
    EXPECT_NE(panel->Marker()->Label().utf8_string().find("(paused)"), std::string::npos)
        << panel->Marker()->Label().utf8_string();
    EXPECT_EQ(MenuItems(window)[3],
              (std::pair<int, wxString>{MenuSequencePause, "Resume sequence"}));

    // The next step, and it holds there: still paused.
    Choose(window, MenuSequenceNext);
    ASSERT_TRUE(WaitFor(panel, After(held), 15000)) << "Next step did not show the next camera";
    EXPECT_TRUE(panel->SequencePaused());
    const steady_clock::time_point skipped = steady_clock::now();
    while (MsSince(skipped) < 4500) {
        Pump();
        ASSERT_EQ(Shows(panel), After(held)) << "moved on while paused";
    }

    Choose(window, MenuSequencePause); // "Resume sequence"
    EXPECT_FALSE(panel->SequencePaused());
    ASSERT_TRUE(WaitFor(panel, After(After(held)), 15000)) << "resumed, but it stays";

    // A source dropped on the window ends its sequence there, and only there.
    g_dragSource = 1;
    g_dragActive = 1;
    g_dragSequence.clear();
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(release);
    EXPECT_EQ(panel->Sequence(), nullptr);
    EXPECT_EQ(panel->m_sourceIndex, 1);
    EXPECT_NE(workspacePanel->Sequence(), nullptr);
    ASSERT_TRUE(FirstStepShows(panel, 'r'));
    const steady_clock::time_point plain = steady_clock::now();
    while (MsSince(plain) < 4000) {
        Pump();
        ASSERT_EQ(Shows(panel), 'r') << "a plain source moved on";
    }
    EXPECT_EQ(MenuItems(window).size(), 3u) << "the sequence's items stay in the menu";
}

// A step whose camera fails is passed over, said in the log and on the
// tile for a moment; the sequence goes on with the others.
TEST_F(SequenceTest, ACameraThatFailsIsSkippedAndTheOthersGoOn)
{
    cameras[1]->Kill(); // green
    IPPanel* panel = Panels().front();
    DropSequence("Cams", panel);
    ASSERT_TRUE(FirstStepShows(panel, 'r'));
    const std::string seen = WatchSteps(panel, 2, 40000);
    EXPECT_EQ(seen, "rbr");
    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find("Cams 3/4 \xC2\xB7 Source 2 \xC2\xB7 N/A \xC2\xB7 127.0.0.1:" +
                       std::to_string(cameras[1]->Port()) + ": skipped: "),
              std::string::npos)
        << log;
}
