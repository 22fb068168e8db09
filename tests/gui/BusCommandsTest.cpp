// Every command of the bus, sent with mosquitto_pub to the running console
// through a real broker: what it does to the workspace and the wall, and
// the one reply it gets, an error when it names what is not there or does
// not fit the mode (and then nothing changes).

#include "BusFixture.h"

#include <filesystem>

#include "bus/Bus.wx.h"
#include "presets/PresetFile.h"
#include "sequences/TourPlayer.wx.h"

namespace bustest {
namespace {

class BusCommandsTest : public BusGuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        BusGuiTest::PrepareWorkingDir();
        std::filesystem::create_directories(WorkFile("Presets"));
        // Two windows on monitor 2 (1024,0 1024x768), saved in mode 0.
        pxwtest::WriteWholeFile(WorkFile("Presets/night.preset"),
                                FormatPreset(0, {{3, 1024, 0, 512, 768}, {4, 1536, 0, 512, 768}}));
        pxwtest::WriteWholeFile(WorkFile("Presets/other.preset"),
                                FormatPreset(1, {{3, 0, 0, 100, 100}}));
        pxwtest::WriteWholeFile(WorkFile("Presets/empty.preset"), FormatPreset(0, {}));
        std::filesystem::create_directories(WorkFile("Sequences"));
        pxwtest::WriteWholeFile(WorkFile("Sequences/Gates.sequence"), "1 5\n2 5\n");
        // Row 6 is free: nothing of it can play.
        pxwtest::WriteWholeFile(WorkFile("Sequences/free.sequence"), "6 5\n");
        std::filesystem::create_directories(WorkFile("Tours"));
        pxwtest::WriteWholeFile(WorkFile("Tours/day.tour"), "night 30\n");
    }

    // The reply must be exactly {"id":<this one>,"ok":false,"error":"<error>"}.
    void ExpectRefused(const std::string& command, const std::string& error)
    {
        const int id = nextId;
        const size_t frames = g_frames.size();
        std::vector<int32_t> sources;
        for (IPPanel* panel : g_panels)
            sources.push_back(panel->m_sourceIndex);
        EXPECT_EQ(Ask(command),
                  "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + error + "\"}")
            << command;
        Pump();
        EXPECT_EQ(g_frames.size(), frames) << command << " changed the wall";
        std::vector<int32_t> after;
        for (IPPanel* panel : g_panels)
            after.push_back(panel->m_sourceIndex);
        EXPECT_EQ(after, sources) << command << " changed the workspace";
    }

    IPFrame* FrameAt(int x, int y)
    {
        for (IPFrame* frame : g_frames)
            if (frame->GetPosition() == wxPoint(x, y))
                return frame;
        return nullptr;
    }
};

TEST_F(BusCommandsTest, EveryCommandIsAnsweredAndDoesWhatItSays)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    SelectChoice(control::kSetupLayout, 1); // a 2 x 2 workspace
    ASSERT_EQ(g_panels.size(), 4u);

    // play on a workspace panel
    int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":2,"panel":3})"), Ok(id));
    EXPECT_EQ(Panels()[2]->m_sourceIndex, 2);

    // play on a cell of an empty monitor: a window of the workspace's layout
    // is made there (monitor 2 at 1024,0; cell 4 of a 2 x 2 grid).
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":1,"monitor":2,"cell":4})"), Ok(id));
    ASSERT_EQ(g_frames.size(), 1u);
    IPFrame* cell = FrameAt(1536, 384);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetSize(), wxSize(512, 384));
    EXPECT_EQ(cell->m_panel->m_sourceIndex, 1);
    // ... and again on the same cell: the same window, another source.
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":5,"monitor":2,"cell":4})"), Ok(id));
    EXPECT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(cell->m_panel->m_sourceIndex, 5);

    // stop, on either kind of tile
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"stop","monitor":2,"cell":4})"), Ok(id));
    EXPECT_EQ(cell->m_panel->m_sourceIndex, -1);
    EXPECT_EQ(g_frames.size(), 1u); // the window stays, as after the menu's Stop
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"stop","panel":3})"), Ok(id));
    EXPECT_EQ(Panels()[2]->m_sourceIndex, -1);

    // What only the running console can check.
    ExpectRefused(R"({"do":"play","source":6,"panel":1})", "source 6 is not configured");
    ExpectRefused(R"({"do":"play","source":1,"panel":5})", "no panel 5 (the workspace has 4)");
    ExpectRefused(R"({"do":"play","source":1,"monitor":3,"cell":1})",
                  "no monitor 3 (the wall has 2)");
    ExpectRefused(R"({"do":"play","source":1,"monitor":1,"cell":5})",
                  "no cell 5 on monitor 1 (its layout has 4)");
    ExpectRefused(R"({"do":"stop","monitor":1,"cell":2})", "no window at monitor 1, cell 2");
    ExpectRefused(R"({"do":"play","source":1,"panel":1,"mode":1})", "the wall is in PXW mode 0");
    ExpectRefused(R"({"do":"alarm","source":1,"monitor":3})", "no monitor 3 (the wall has 2)");
    ExpectRefused(R"({"do":"alarm","source":9,"monitor":1})", "source 9 is not configured");
    ExpectRefused(R"({"do":"alarm-clear","monitor":4})", "no monitor 4 (the wall has 2)");
    ExpectRefused(R"({"do":"sequence","name":"Nope","panel":1})",
                  "no sequence \\\"Nope\\\" with a step");
    ExpectRefused(R"({"do":"sequence","name":"../Presets/night","panel":1})",
                  "no sequence \\\"../Presets/night\\\"");
    ExpectRefused(R"({"do":"sequence","name":"free","monitor":1,"cell":1})",
                  "no step of the sequence \\\"free\\\" names a configured source");
    ExpectRefused(R"({"do":"sequence","name":"Gates","panel":9})",
                  "no panel 9 (the workspace has 4)");
    ExpectRefused(R"({"do":"tour","name":"Night"})", "no tour \\\"Night\\\"");
    ExpectRefused(R"({"do":"tour-stop"})", "no tour runs");
    // What the client refuses before the console sees it.
    ExpectRefused(R"({"do":"play","source":"1","panel":1})",
                  "\\\"source\\\" must be a whole number");

    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"alarm-clear"})"), Ok(id));
    // The log names who sent a command.
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"clear-wall","from":"BMS"})"), Ok(id));
    Pump();
    EXPECT_TRUE(g_frames.empty());
    EXPECT_NE(ProgramLog().find("bus: clear-wall from \"BMS\": done"), std::string::npos);
}

TEST_F(BusCommandsTest, APresetIsRestoredFromTheBusAndTheListFollowsTheFolder)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    auto presets = Watch({Topic("presets")});
    EXPECT_TRUE(WaitLine(*presets, Topic("presets") + R"( \[.*"empty","night","other"\])", 5000));

    const int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"preset","name":"night"})"), Ok(id));
    ASSERT_TRUE(PumpUntil([] { return g_frames.size() == 2; }, 5000));
    ASSERT_NE(FrameAt(1024, 0), nullptr);
    EXPECT_EQ(FrameAt(1024, 0)->m_panel->m_sourceIndex, 3);
    EXPECT_EQ(FrameAt(1536, 0)->m_panel->m_sourceIndex, 4);
    // No message box: nobody may be at the console.
    EXPECT_TRUE(dialogs.shown.empty());

    ExpectRefused(R"({"do":"preset","name":"other"})", "the preset was saved in another PXW mode");
    ExpectRefused(R"({"do":"preset","name":"empty"})", "the preset holds no window");
    ExpectRefused(R"({"do":"preset","name":"morning"})", "no preset \\\"morning\\\"");
    ExpectRefused(R"({"do":"preset","name":"../Presets/night"})",
                  "no preset \\\"../Presets/night\\\"");
    EXPECT_TRUE(dialogs.shown.empty());

    // A preset saved meanwhile is in the list within a second or so.
    pxwtest::WriteWholeFile(WorkFile("Presets/late.preset"), FormatPreset(0, {{1, 0, 0, 10, 10}}));
    EXPECT_TRUE(WaitLine(*presets, Topic("presets") + R"( \[.*"late".*\])", 5000));
}

// A sequence goes on a workspace panel or a cell of the wall as a source
// does, and its tile says so on the bus; a tour starts and stops from the
// bus as from the preset page.
TEST_F(BusCommandsTest, SequencesAndToursAreDrivenFromTheBus)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    auto lists = Watch({Topic("sequences"), Topic("tiles/panel-1"), Topic("tiles/wall-2-1")});
    EXPECT_TRUE(WaitLine(*lists, Topic("sequences") + R"( \["Gates",.*"free"\])", 5000))
        << ::testing::PrintToString(lists->Lines());

    int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"sequence","name":"Gates","panel":1})"), Ok(id));
    ASSERT_NE(Panels()[0]->Sequence(), nullptr);
    EXPECT_EQ(Panels()[0]->Sequence()->name, "Gates");
    EXPECT_TRUE(
        WaitLine(*lists,
                 Topic("tiles/panel-1") +
                     R"( \{"source":[12],.*"sequence":\{"name":"Gates","step":[12],"steps":2\}\})",
                 5000));

    // On an empty monitor: a window is made at the cell, and plays it.
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"sequence","name":"Gates","monitor":2,"cell":1})"), Ok(id));
    ASSERT_EQ(g_frames.size(), 1u);
    IPFrame* window = FrameAt(1024, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->m_panel->Sequence(), nullptr);
    EXPECT_TRUE(
        WaitLine(*lists, Topic("tiles/wall-2-1") + R"( .*"sequence":\{"name":"Gates".*)", 5000));
    // A plain play there ends the sequence, and the document says so.
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":3,"monitor":2,"cell":1})"), Ok(id));
    EXPECT_EQ(window->m_panel->Sequence(), nullptr);
    EXPECT_TRUE(WaitLine(*lists, Topic("tiles/wall-2-1") + R"( \{"source":3,[^{]*\})", 5000));

    // The tour restores its preset on the wall, and runs until stopped.
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"tour","name":"day","from":"BMS"})"), Ok(id));
    EXPECT_TRUE(TourRunning());
    ASSERT_TRUE(PumpUntil([&] { return FrameAt(1536, 0) != nullptr; }, 5000));
    EXPECT_EQ(FrameAt(1536, 0)->m_panel->m_sourceIndex, 4);
    EXPECT_TRUE(dialogs.shown.empty());
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"tour-stop"})"), Ok(id));
    EXPECT_FALSE(TourRunning());
    EXPECT_NE(ProgramLog().find("tour day starts (the message bus)"), std::string::npos);
    EXPECT_NE(ProgramLog().find("tour day stopped: tour-stop from the bus"), std::string::npos);
}

} // namespace
} // namespace bustest
