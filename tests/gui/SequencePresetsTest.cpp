// Sequences and tours beyond one tile: a preset keeps its windows'
// sequences in a file beside its own, and its own file alone still
// restores its wall as it always did; a tour restores its presets in turn
// until the operator acts on the wall; the Sequences page makes both.

#include "WallFixture.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/EventLog.h"
#include "presets/PresetFile.h"
#include "presets/PresetList.wx.h"
#include "presets/PresetRestore.wx.h"
#include "sequences/TourPlayer.wx.h"
#include "workspace/IPMenu.wx.h"

namespace {

namespace fs = std::filesystem;
using pxwtest::ReadWholeFile;
using pxwtest::WriteWholeFile;
using std::chrono::steady_clock;

long long MsSince(steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since)
        .count();
}

class SequencePresetsTest : public pxwtest::WallGuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        WallGuiTest::PrepareWorkingDir();
        fs::create_directories(WorkFile("Sequences"));
        WriteWholeFile(WorkFile("Sequences/Clips.sequence"), "1 3\n2 3\n");
    }

    void SetUp() override
    {
        WallGuiTest::SetUp();
        g_pxwMode = 0;
    }

    void TearDown() override
    {
        StopTour("the test ends");
        CloseEachWindow(g_frames);
        Pump();
        WallGuiTest::TearDown();
    }

    // The clips of the test build as sources 1 (red) and 2 (blue).
    void UseClips()
    {
        ProvideClips();
        int row = 1;
        for (const char* clip : {"clips/solid-red.mp4", "clips/solid-blue.mp4"}) {
            SourceEntry& entry = (*g_sourceTable)[row++];
            entry.used = 1;
            entry.type = SourceTypeLocalFile;
            entry.address = clip;
        }
    }

    void SelectListed(const char* list, const std::string& text)
    {
        auto* control = Control<wxListCtrl>(list);
        ASSERT_NE(control, nullptr);
        const long row = control->FindItem(-1, wxString::FromUTF8(text));
        ASSERT_GE(row, 0) << text << " is not listed in " << list;
        SelectListItem(list, row);
    }

    std::vector<std::string> Listed(const char* list)
    {
        std::vector<std::string> rows;
        auto* control = Control<wxListCtrl>(list);
        for (long i = 0; control && i < control->GetItemCount(); ++i)
            rows.push_back(control->GetItemText(i).utf8_string());
        return rows;
    }

    void DropSequenceOn(const std::string& name, IPPanel* panel)
    {
        Click("ID_SEQUENCE_TAB");
        auto* list = Control<wxListCtrl>("ID_SEQUENCE_LIST");
        ASSERT_NE(list, nullptr);
        wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, list->GetId());
        begin.SetEventObject(list);
        begin.SetIndex(list->FindItem(-1, wxString::FromUTF8(name)));
        list->GetEventHandler()->ProcessEvent(begin);
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(release);
    }

    void Restore(const std::string& preset)
    {
        FillPresetList();
        SelectListed("ID_PRESET_LIST", preset);
        Click("ID_RESTOREPRESET");
        ASSERT_TRUE(PumpUntil([] { return !PresetRestoreUnderWay(); }, 30000));
        Pump();
    }

    // The wall as (source, width) of each window, in list order.
    std::vector<std::pair<int, int>> Wall()
    {
        std::vector<std::pair<int, int>> wall;
        for (IPFrame* frame : g_frames)
            wall.emplace_back(frame->m_panel->m_sourceIndex, frame->GetSize().x);
        return wall;
    }

    std::string TourState()
    {
        auto* state = Control<wxStaticText>("ID_TOUR_STATE");
        return state ? state->GetLabel().utf8_string() : "<missing>";
    }
};

} // namespace

// Saved, the preset's own file holds the window with the source it showed,
// as any preset does; the file beside it names the sequence and its step.
// Restored with it, the window plays the sequence again; restored without
// it (as a program would that knows nothing of sequences), the same wall
// with the stored source, as the preset file says.
TEST_F(SequencePresetsTest, APresetKeepsItsSequenceBesideItsOwnFileAndItsOwnFileAloneStillWorks)
{
    UseClips();
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(0);
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 1u);
    IPPanel* panel = g_frames.front()->m_panel;
    DropSequenceOn("Clips", panel);
    ASSERT_NE(panel->Sequence(), nullptr);
    // Once it showed its second step, so the step kept is not simply the first.
    ASSERT_TRUE(PumpUntil([&] { return panel->SequenceStep() == 1; }, 20000));

    const wxRect rect = g_frames.front()->GetRect();
    const int shown = panel->m_sourceIndex;
    EXPECT_EQ(shown, 2);
    dialogs.Answer(wxID_OK);
    SetText("ID_PRESET_NAME", "seq");
    Click("ID_ADDPRESET");
    ASSERT_EQ(dialogs.shown.back().message, "Preset has been successfully added.");
    const std::string presetFile = WorkFile("Presets/seq.preset");
    const std::string besideFile = presetFile + ".sequences";
    EXPECT_EQ(ReadWholeFile(presetFile),
              FormatPreset(0, {PresetWindow{shown, rect.x, rect.y, rect.width, rect.height}}));
    EXPECT_EQ(ReadWholeFile(besideFile), "# window sequence step [paused]\n1 Clips 2\n");

    Click("ID_SETUP_CLEAR");
    ASSERT_TRUE(g_frames.empty());
    Restore("seq");
    ASSERT_EQ(g_frames.size(), 1u);
    panel = g_frames.front()->m_panel;
    ASSERT_NE(panel->Sequence(), nullptr);
    EXPECT_EQ(panel->Sequence()->name, "Clips");
    EXPECT_EQ(panel->SequenceStep(), 1u);
    EXPECT_EQ(panel->m_sourceIndex, 2);

    // Without the file beside it: the stored source, and it stays.
    const std::string kept = ReadWholeFile(besideFile);
    fs::remove(besideFile);
    Restore("seq");
    ASSERT_EQ(g_frames.size(), 1u);
    panel = g_frames.front()->m_panel;
    EXPECT_EQ(panel->Sequence(), nullptr);
    EXPECT_EQ(panel->m_sourceIndex, shown);
    EXPECT_EQ(g_frames.front()->GetRect(), rect);
    const steady_clock::time_point plain = steady_clock::now();
    while (MsSince(plain) < 4000) {
        Pump();
        ASSERT_EQ(panel->m_sourceIndex, shown) << "a window without its sequence moved on";
    }

    // A sequence that is gone: the window plays its stored source, and the
    // log says why.
    WriteWholeFile(besideFile, kept);
    fs::remove(WorkFile("Sequences/Clips.sequence"));
    Restore("seq");
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames.front()->m_panel->Sequence(), nullptr);
    EXPECT_EQ(g_frames.front()->m_panel->m_sourceIndex, shown);
    EXPECT_NE(ReadWholeFile(ProgramLogPath())
                  .find("Sequences/Clips.sequence: no such sequence for the restore of a preset"),
              std::string::npos);

    // Deleting the preset deletes what lies beside it.
    FillPresetList();
    SelectListed("ID_PRESET_LIST", "seq");
    dialogs.Answer(wxID_YES);
    Click("ID_DELETEPRESET");
    EXPECT_FALSE(fs::exists(presetFile));
    EXPECT_FALSE(fs::exists(besideFile));
}

// A tour restores its presets in turn, each for its dwell, passing over
// one saved in another mode (without a message: nobody is there to answer
// it) and one that is missing; the operator's Clear stops it, and the wall
// then stays as the operator left it.
TEST_F(SequencePresetsTest, ATourSwitchesPresetsUntilTheOperatorActsOnTheWall)
{
    WriteWholeFile(WorkFile("Presets/a.preset"), FormatPreset(0, {{0, 0, 0, 400, 300}}));
    WriteWholeFile(WorkFile("Presets/b.preset"),
                   FormatPreset(0, {{1, 0, 0, 300, 200}, {2, 400, 0, 300, 200}}));
    WriteWholeFile(WorkFile("Presets/other.preset"), FormatPreset(3, {{3, 0, 0, 500, 300}}));
    fs::create_directories(WorkFile("Tours"));
    WriteWholeFile(WorkFile("Tours/t.tour"), "a 5\nother 5\nmissing 5\nb 5\n");
    const std::vector<std::pair<int, int>> a{{0, 400}}, b{{1, 300}, {2, 300}};

    Click("ID_PRESET_TAB");
    auto* tours = Control<wxChoice>("ID_TOUR_LIST");
    ASSERT_NE(tours, nullptr);
    ASSERT_EQ(tours->GetCount(), 1u);
    EXPECT_EQ(tours->GetString(0), "t");
    Click("ID_TOUR_START");
    EXPECT_TRUE(TourRunning());
    ASSERT_TRUE(PumpUntil([&] { return Wall() == a; }, 10000));
    EXPECT_EQ(TourState(), "Tour t: a (1/4)");
    const steady_clock::time_point first = steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Wall() == b; }, 20000)) << "the tour stays on a";
    EXPECT_GE(MsSince(first), 4500) << "a showed for less than its dwell";
    EXPECT_EQ(TourState(), "Tour t: b (4/4)");
    const steady_clock::time_point second = steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Wall() == a; }, 20000)) << "the tour does not go round";
    EXPECT_GE(MsSince(second), 4500);
    EXPECT_TRUE(dialogs.shown.empty()) << "a tour showed a message";
    const std::string log = ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find("tour t: other (2 of 4) skipped: saved in another PXW mode"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("tour t: missing (3 of 4) skipped: no such preset"), std::string::npos);

    Click("ID_SETUP_CLEAR");
    EXPECT_FALSE(TourRunning());
    EXPECT_EQ(TourState(), "Tour t stopped: Clear");
    const steady_clock::time_point cleared = steady_clock::now();
    while (MsSince(cleared) < 7000) {
        Pump();
        ASSERT_TRUE(g_frames.empty()) << "the stopped tour restored a preset";
    }

    // Any command of a wall window's menu stops it too.
    Click("ID_TOUR_START");
    ASSERT_TRUE(PumpUntil([&] { return Wall() == a; }, 10000));
    IPMenu menu(g_frames.front());
    menu.Fill();
    menu.SendEvent(MenuFloatDock);
    Pump();
    EXPECT_FALSE(TourRunning());
    EXPECT_NE(
        ReadWholeFile(ProgramLogPath()).find("tour t stopped: a command of a wall window's menu"),
        std::string::npos);
}

// The page makes a sequence step by step (a dwell too short is raised to
// the least one), refuses names against the rules, asks before replacing
// another, and makes a tour of the presets there; the preset page lists it.
TEST_F(SequencePresetsTest, TheSequencesPageMakesSequencesAndTours)
{
    Click("ID_SEQUENCE_TAB");
    EXPECT_TRUE(g_sequencePanel->IsShown());
    // Clips of the test, and the demo that comes with the program.
    EXPECT_EQ(Listed("ID_SEQUENCE_LIST"), (std::vector<std::string>{"Clips", "demo"}));

    SelectChoice("ID_SEQUENCE_ITEM", 3);
    SetText("ID_SEQUENCE_DWELL", "1");
    Click("ID_SEQUENCE_ADDSTEP");
    EXPECT_EQ(Text("ID_SEQUENCE_DWELL"), "3");
    SelectChoice("ID_SEQUENCE_ITEM", 7);
    SetText("ID_SEQUENCE_DWELL", "12");
    Click("ID_SEQUENCE_ADDSTEP");
    SelectChoice("ID_SEQUENCE_ITEM", 5);
    SetText("ID_SEQUENCE_DWELL", "4");
    Click("ID_SEQUENCE_ADDSTEP"); // after the selected, the last one
    SelectListItem("ID_SEQUENCE_STEPS", 2);
    Click("ID_SEQUENCE_UP");
    EXPECT_EQ(Listed("ID_SEQUENCE_STEPS"),
              (std::vector<std::string>{"Source 3 \xC2\xB7 3 s", "Source 5 \xC2\xB7 4 s",
                                        "Source 7 \xC2\xB7 12 s"}));
    SelectListItem("ID_SEQUENCE_STEPS", 0);
    SelectChoice("ID_SEQUENCE_ITEM", 4);
    SetText("ID_SEQUENCE_DWELL", "6");
    Click("ID_SEQUENCE_SETSTEP");

    for (const char* bad : {"", "my gates", "a/b", ".hidden"}) {
        SetText("ID_SEQUENCE_NAME", bad);
        dialogs.Answer(wxID_OK);
        Click("ID_SEQUENCE_SAVE");
    }
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[0].message, "Empty sequence name specified");
    EXPECT_EQ(dialogs.shown[1].message, "You cannot specify spaces in a sequence name");
    EXPECT_EQ(dialogs.shown[2].message, "You cannot specify a / in a sequence name");
    EXPECT_EQ(dialogs.shown[3].message, "A sequence name cannot start with a .");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(WorkFile("Sequences")), fs::directory_iterator()), 2)
        << "a refused name left a file";

    SetText("ID_SEQUENCE_NAME", "Gates");
    Click("ID_SEQUENCE_SAVE");
    EXPECT_EQ(ReadWholeFile(WorkFile("Sequences/Gates.sequence")),
              "# source seconds\n4 6\n5 4\n7 12\n");
    EXPECT_EQ(Listed("ID_SEQUENCE_LIST"), (std::vector<std::string>{"Clips", "Gates", "demo"}));

    // Saved under the name of another sequence: only when the operator says so.
    SetText("ID_SEQUENCE_NAME", "Clips");
    dialogs.Answer(wxID_NO);
    Click("ID_SEQUENCE_SAVE");
    EXPECT_EQ(dialogs.shown.back().message, "A sequence of this name exists already. Replace it?");
    EXPECT_EQ(ReadWholeFile(WorkFile("Sequences/Clips.sequence")), "1 3\n2 3\n");

    // A hand-edited file: its good lines are its steps, the bad one is said.
    WriteWholeFile(WorkFile("Sequences/Hand.sequence"), "2 5\nbroken line\n9 3\n");
    Click("ID_SEQUENCE_TAB");
    SelectListed("ID_SEQUENCE_LIST", "Hand");
    EXPECT_EQ(Text("ID_SEQUENCE_NAME"), "Hand");
    EXPECT_EQ(Listed("ID_SEQUENCE_STEPS"),
              (std::vector<std::string>{"Source 2 \xC2\xB7 5 s", "Source 9 (free) \xC2\xB7 3 s"}));
    EXPECT_NE(ReadWholeFile(ProgramLogPath())
                  .find("Sequences/Hand.sequence line 2: not a source number and seconds"),
              std::string::npos);
    dialogs.Answer(wxID_YES);
    Click("ID_SEQUENCE_DELETE");
    EXPECT_FALSE(fs::exists(WorkFile("Sequences/Hand.sequence")));
    EXPECT_EQ(Text("ID_SEQUENCE_NAME"), "");

    // A tour of the presets there ("demo" comes with the program).
    SetRadio("ID_SEQUENCE_TOURS");
    EXPECT_TRUE(Listed("ID_SEQUENCE_LIST").empty());
    auto* item = Control<wxChoice>("ID_SEQUENCE_ITEM");
    ASSERT_NE(item, nullptr);
    const int demo = item->FindString("demo");
    ASSERT_NE(demo, wxNOT_FOUND);
    SelectChoice("ID_SEQUENCE_ITEM", demo);
    SetText("ID_SEQUENCE_DWELL", "2");
    Click("ID_SEQUENCE_ADDSTEP");
    SetText("ID_SEQUENCE_NAME", "night");
    Click("ID_SEQUENCE_SAVE");
    EXPECT_EQ(ReadWholeFile(WorkFile("Tours/night.tour")), "# preset seconds\ndemo 5\n");
    Click("ID_PRESET_TAB");
    auto* tours = Control<wxChoice>("ID_TOUR_LIST");
    ASSERT_NE(tours, nullptr);
    ASSERT_EQ(tours->GetCount(), 1u);
    EXPECT_EQ(tours->GetString(0), "night");
}
