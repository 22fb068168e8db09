// The wall's other PCs in the console, over a real Mosquitto broker: stand-in
// nodes are mosquitto_pub publishing what a node publishes (its monitors,
// its presence, its tiles), and mosquitto_sub reads what the console writes
// for them. A node's monitors join the monitor choice; Send to wall there
// writes the node's desired wall, retained; Clear wall empties it; the wall
// overview shows each remote window by its tile's state, greys an offline
// node, and its menu and a drop from the source list act through the
// node's desired wall.

#include "BusFixture.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "LoopGapMeter.h"

#include "bus/Bus.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "bus/WallOverview.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetList.wx.h"
#include "presets/PresetRestore.wx.h"
#include "sequences/TourPlayer.wx.h"
#include "sources/SecretStore.h"
#include "support/TempDir.h"

namespace bustest {
namespace {

const char kTwoMonitors[] =
    R"({"role":"node","arrangement":4,"monitors":[{"x":0,"y":0,"width":1920,"height":1080},)"
    R"({"x":1920,"y":0,"width":1920,"height":1080}]})";

class RemoteWallTest : public BusGuiTest {
  protected:
    static IPPanel* PanelAt(size_t n) { return *std::next(g_panels.begin(), long(n)); }

    static std::string NodeTopic(const std::string& node, const std::string& leaf)
    {
        return "pxw/test/" + node + "/" + leaf;
    }

    // What a node publishes, retained, as mosquitto_pub sends it.
    void Publish(const std::string& topic, const std::string& payload)
    {
        pxwtest::PipedChild publish({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                     std::to_string(broker->Port()), "-r", "-q", "1", "-t", topic,
                                     "-m", payload},
                                    false, false);
        EXPECT_TRUE(PumpUntil([&] { return !publish.Running(); }, 10000))
            << "mosquitto_pub did not end";
    }

    void AnnounceNode(const std::string& node)
    {
        Publish(NodeTopic(node, "monitors"), kTwoMonitors);
        Publish(NodeTopic(node, "online"), "online");
    }

    std::vector<std::string> MonitorChoice()
    {
        std::vector<std::string> entries;
        auto* choice = Control<wxChoice>(control::kSetupMonitor);
        for (unsigned i = 0; choice && i < choice->GetCount(); ++i)
            entries.push_back(choice->GetString(i).utf8_string());
        return entries;
    }

    // The latest desired wall `watch` saw for `node` with `serial`.
    nlohmann::json Desired(pxwtest::MqttWatch& watch, const std::string& node, int serial)
    {
        const std::string topic = NodeTopic(node, "desired");
        nlohmann::json found;
        PumpUntil(
            [&] {
                for (const std::string& line : watch.Matching(topic + " \\{.*")) {
                    auto document =
                        nlohmann::json::parse(line.substr(topic.size() + 1), nullptr, false);
                    if (document.is_object() && document["serial"] == serial)
                        found = document;
                }
                return !found.is_null();
            },
            10000);
        return found;
    }

    void SetUp() override
    {
        BusGuiTest::SetUp();
        ASSERT_TRUE(WaitConnected()) << BusStateText();
        ASSERT_NE(CurrentRemoteWall(), nullptr);
    }

    void TearDown() override
    {
        if (auto* area = WallOverviewArea())
            wxGetTopLevelParent(area)->Close(true);
        BusGuiTest::TearDown();
    }
};

TEST_F(RemoteWallTest, SendToWallOnANodesMonitorWritesItsDesiredWallAndClearEmptiesIt)
{
    // A row with a password typed into its address: the desired wall holds
    // the row without it.
    SourceEntry& row = (*g_sourceTable)[7];
    row.used = 1;
    row.type = SourceTypeStreamUrl;
    row.address = "rtsp://op:s3cret@10.0.0.7/main";
    SelectChoice(control::kSetupLayout, 1); // four panels
    ASSERT_EQ(g_panels.size(), 4u);
    PanelAt(0)->m_sourceIndex = 3;
    PanelAt(1)->m_sourceIndex = 7;

    auto desired = Watch({NodeTopic("pc-2", "desired")});
    AnnounceNode("pc-2");
    ASSERT_TRUE(PumpUntil([&] { return MonitorChoice().size() == 4; }, 10000))
        << ::testing::PrintToString(MonitorChoice());
    EXPECT_EQ(MonitorChoice()[2], "pc-2 \xC2\xB7 monitor 1");
    EXPECT_EQ(MonitorChoice()[3], "pc-2 \xC2\xB7 monitor 2");

    SelectChoice(control::kSetupMonitor, 3);
    Click(control::kSetupAdd);
    EXPECT_TRUE(g_frames.empty()) << "nothing opens on the console's own monitors";
    const nlohmann::json sent = Desired(*desired, "pc-2", 1);
    ASSERT_TRUE(sent.is_object()) << ::testing::PrintToString(desired->Lines());
    EXPECT_EQ(sent["console"], "pc-1");
    ASSERT_EQ(sent["windows"].size(), 4u);
    EXPECT_EQ(sent["windows"][0]["x"], 1920);
    EXPECT_EQ(sent["windows"][0]["width"], 960);
    EXPECT_EQ(sent["windows"][0]["source"]["number"], 3);
    EXPECT_EQ(sent["windows"][0]["source"]["type"], SourceTypeLocalFile);
    EXPECT_EQ(sent["windows"][1]["source"]["address"], "rtsp://10.0.0.7/main");
    EXPECT_TRUE(sent["windows"][2]["source"].is_null());
    for (const std::string& line : desired->Lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_NE(ProgramLog().find("credentials only over TLS"), std::string::npos);

    // Kept by the broker for a node that starts later.
    auto later = Watch({NodeTopic("pc-2", "desired")});
    EXPECT_TRUE(Desired(*later, "pc-2", 1).is_object());

    // Monitor 1 too; then Clear wall empties the node's wall.
    SelectChoice(control::kSetupMonitor, 2);
    Click(control::kSetupAdd);
    EXPECT_EQ(Desired(*desired, "pc-2", 2)["windows"].size(), 8u);
    Click(control::kSetupClear);
    const nlohmann::json cleared = Desired(*desired, "pc-2", 3);
    ASSERT_TRUE(cleared.is_object());
    EXPECT_TRUE(cleared["windows"].empty());

    // Offline: its monitors leave the choice.
    Publish(NodeTopic("pc-2", "online"), "offline");
    EXPECT_TRUE(PumpUntil([&] { return MonitorChoice().size() == 2; }, 10000))
        << ::testing::PrintToString(MonitorChoice());
}

TEST_F(RemoteWallTest, TheOverviewFollowsTheTilesAndActsThroughTheDesiredWall)
{
    SelectChoice(control::kSetupLayout, 1);
    ASSERT_EQ(g_panels.size(), 4u) << g_layoutType;
    PanelAt(0)->m_sourceIndex = 3;
    PanelAt(1)->m_sourceIndex = 4;
    auto desired = Watch({NodeTopic("pc-3", "desired")});
    AnnounceNode("pc-3");
    ASSERT_TRUE(PumpUntil([&] { return MonitorChoice().size() == 4; }, 10000));
    // A tour of presets gives way to the operator's Send to wall on a node,
    // as on the console's own monitors.
    pxwtest::WriteWholeFile(WorkFile("Presets/p.preset"),
                            "2 0 0 0 0 0 0 0 0 0\n1 3 0 0 512 384 0 0 0 0\n");
    std::filesystem::create_directories(WorkFile("Tours"));
    pxwtest::WriteWholeFile(WorkFile("Tours/t.tour"), "p 60\n");
    ASSERT_EQ(StartTour("t", "the test"), "");
    ASSERT_TRUE(TourRunning());
    SelectChoice(control::kSetupMonitor, 2);
    Click(control::kSetupAdd);
    ASSERT_TRUE(Desired(*desired, "pc-3", 1).is_object());
    EXPECT_FALSE(TourRunning());

    Click(control::kMonitorWall);
    ASSERT_NE(WallOverviewArea(), nullptr);
    ASSERT_EQ(WallOverviewBoxes().size(), 4u);
    EXPECT_EQ(WallOverviewBoxes()[0].box.state, "connecting") << "until the node says";

    Publish(NodeTopic("pc-3", "tiles/wall-1-1"), R"({"source":3,"name":"Gate","state":"live"})");
    Publish(NodeTopic("pc-3", "tiles/wall-1-2"), R"({"source":4,"state":"failed"})");
    EXPECT_TRUE(PumpUntil(
        [] {
            const auto boxes = WallOverviewBoxes();
            return boxes.size() == 4 && boxes[0].box.state == "live" &&
                   boxes[1].box.state == "failed";
        },
        10000));
    EXPECT_EQ(WallOverviewBoxes()[0].box.name, "Gate");
    // The boxes stand where the windows stand: the second below the first.
    EXPECT_GT(WallOverviewBoxes()[1].place.y, WallOverviewBoxes()[0].place.y);

    // A click selects the box and opens its menu; the menu's Float and
    // Sources change the node's wall.
    ASSERT_TRUE(OverviewAct("pc-3", 0, OverviewAction::FloatOrDock));
    EXPECT_EQ(Desired(*desired, "pc-3", 2)["windows"][0]["floating"], true);
    ASSERT_TRUE(OverviewAct("pc-3", 1, OverviewAction::Source, 5));
    EXPECT_EQ(Desired(*desired, "pc-3", 3)["windows"][1]["source"]["number"], 5);
    ASSERT_TRUE(OverviewAct("pc-3", 0, OverviewAction::Stop));
    EXPECT_TRUE(Desired(*desired, "pc-3", 4)["windows"][0]["source"].is_null());
    EXPECT_FALSE(OverviewAct("pc-3", 9, OverviewAction::Stop));

    // A source dragged from the list and released over a box plays there.
    const OverviewBox target = WallOverviewBoxes()[2];
    const wxPoint screen = WallOverviewArea()->ClientToScreen(target.place.GetPosition()) +
                           wxPoint(target.place.width / 2, target.place.height / 2);
    wxUIActionSimulator().MouseMove(screen);
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == screen; }, 2000));
    auto* list = Control<wxListCtrl>(control::kInputList);
    wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, list->GetId());
    begin.SetEventObject(list);
    begin.SetIndex(7);
    list->GetEventHandler()->ProcessEvent(begin);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(release);
    EXPECT_EQ(g_dragActive, 0);
    EXPECT_EQ(Desired(*desired, "pc-3", 5)["windows"][2]["source"]["number"], 7);
    EXPECT_TRUE(WallOverviewBoxes()[2].selected);

    // The last will: offline, greyed.
    Publish(NodeTopic("pc-3", "online"), "offline");
    EXPECT_TRUE(PumpUntil(
        [] {
            const auto boxes = WallOverviewBoxes();
            return !boxes.empty() && !boxes[0].box.online;
        },
        10000));
}

TEST_F(RemoteWallTest, CommandsNamingANodeChangeItsDesiredWallAndAnAlarmGoesOnToIt)
{
    auto desired = Watch({NodeTopic("pc-2", "desired")});
    auto commands = Watch({NodeTopic("pc-2", "cmd")});
    AnnounceNode("pc-2");
    ASSERT_TRUE(PumpUntil([&] { return MonitorChoice().size() == 4; }, 10000));

    // A cell of a node's monitor with no window opens one there.
    ASSERT_EQ(Ask(R"({"do":"play","source":3,"node":"pc-2","monitor":2,"cell":1})"), Ok(1));
    nlohmann::json wall = Desired(*desired, "pc-2", 1);
    ASSERT_EQ(wall["windows"].size(), 1u);
    EXPECT_EQ(wall["windows"][0]["x"], 1920);
    EXPECT_EQ(wall["windows"][0]["width"], 1920) << "the workspace's single layout";
    EXPECT_EQ(wall["windows"][0]["source"]["number"], 3);
    ASSERT_EQ(Ask(R"({"do":"play","source":4,"node":"pc-2","monitor":2,"cell":1})"), Ok(2));
    wall = Desired(*desired, "pc-2", 2);
    ASSERT_EQ(wall["windows"].size(), 1u) << "the same window plays the other source";
    EXPECT_EQ(wall["windows"][0]["source"]["number"], 4);
    ASSERT_EQ(Ask(R"({"do":"stop","node":"pc-2","monitor":2,"cell":1})"), Ok(3));
    EXPECT_TRUE(Desired(*desired, "pc-2", 3)["windows"][0]["source"].is_null());

    EXPECT_EQ(Ask(R"({"do":"play","source":3,"node":"pc-9","monitor":1,"cell":1})"),
              R"({"id":4,"ok":false,"error":"no wall node \"pc-9\""})");
    EXPECT_EQ(Ask(R"({"do":"play","source":3,"node":"pc-2","monitor":3,"cell":1})"),
              R"x({"id":5,"ok":false,"error":"no monitor 3 on \"pc-2\" (it has 2)"})x");
    EXPECT_EQ(Ask(R"({"do":"play","source":60,"node":"pc-2","monitor":1,"cell":1})"),
              R"({"id":6,"ok":false,"error":"source 60 is not configured"})");

    // An alarm goes on to the node with the source's row.
    ASSERT_EQ(
        Ask(R"({"do":"alarm","source":5,"node":"pc-2","monitor":1,"seconds":20,"from":"door"})"),
        Ok(7));
    ASSERT_TRUE(WaitLine(*commands, NodeTopic("pc-2", "cmd") + " .*", 10000));
    const std::string line = commands->Matching(NodeTopic("pc-2", "cmd") + " .*").back();
    const auto alarm = nlohmann::json::parse(line.substr(NodeTopic("pc-2", "cmd").size() + 1));
    EXPECT_EQ(alarm["do"], "alarm");
    EXPECT_EQ(alarm["monitor"], 1);
    EXPECT_EQ(alarm["seconds"], 20);
    EXPECT_EQ(alarm["from"], "door");
    EXPECT_EQ(alarm["row"]["number"], 5);
    EXPECT_EQ(alarm["row"]["type"], SourceTypeLocalFile);

    // Clearing the wall from the bus clears the nodes too.
    ASSERT_EQ(Ask(R"({"do":"clear-wall"})"), Ok(8));
    EXPECT_TRUE(Desired(*desired, "pc-2", 4)["windows"].empty());
}

TEST_F(RemoteWallTest, APresetKeepsTheNodesWallsBesideItAndARestoreSendsEachItsPart)
{
    // A password typed into an address does not go into the preset.
    SourceEntry& row = (*g_sourceTable)[7];
    row.used = 1;
    row.type = SourceTypeStreamUrl;
    row.address = "rtsp://op:s3cret@10.0.0.7/main";
    auto two = Watch({NodeTopic("pc-2", "desired")});
    auto three = Watch({NodeTopic("pc-3", "desired")});
    AnnounceNode("pc-2");
    AnnounceNode("pc-3");
    ASSERT_TRUE(PumpUntil([&] { return MonitorChoice().size() == 6; }, 10000));
    PanelAt(0)->m_sourceIndex = 7;
    SelectChoice(control::kSetupMonitor, 0);
    Click(control::kSetupAdd); // the console's own monitor 1
    ASSERT_EQ(g_frames.size(), 1u);
    SelectChoice(control::kSetupMonitor, 2); // pc-2 monitor 1
    Click(control::kSetupAdd);
    PanelAt(0)->m_sourceIndex = 3;
    SelectChoice(control::kSetupMonitor, 5); // pc-3 monitor 2
    Click(control::kSetupAdd);
    ASSERT_TRUE(Desired(*two, "pc-2", 1).is_object());
    ASSERT_TRUE(Desired(*three, "pc-3", 1).is_object());

    dialogs.Answer(wxID_OK);
    SetText(control::kPresetName, "all");
    Click(control::kAddPreset);
    ASSERT_EQ(dialogs.shown.back().message, "Preset has been successfully added.");
    const std::string beside = pxwtest::ReadWholeFile(WorkFile("Presets/all.preset.wall"));
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(beside.find("s3cret"), std::string::npos) << beside;
    const auto record = nlohmann::json::parse(beside);
    EXPECT_EQ(record["nodes"]["pc-2"]["windows"][0]["source"]["number"], 7);
    EXPECT_EQ(record["nodes"]["pc-3"]["windows"][0]["x"], 1920);

    Click(control::kSetupClear);
    ASSERT_TRUE(Desired(*two, "pc-2", 2)["windows"].empty());
    ASSERT_TRUE(Desired(*three, "pc-3", 2)["windows"].empty());
    ASSERT_TRUE(g_frames.empty());

    FillPresetList();
    auto* list = Control<wxListCtrl>(control::kPresetList);
    SelectListItem(control::kPresetList, list->FindItem(-1, "all"));
    Click(control::kRestorePreset);
    ASSERT_TRUE(PumpUntil([] { return !PresetRestoreUnderWay(); }, 30000));
    EXPECT_EQ(g_frames.size(), 1u);
    const nlohmann::json restored = Desired(*two, "pc-2", 3);
    ASSERT_TRUE(restored.is_object());
    EXPECT_EQ(restored["windows"][0]["source"]["number"], 7);
    EXPECT_EQ(restored["windows"][0]["source"]["address"], "rtsp://10.0.0.7/main");
    EXPECT_EQ(Desired(*three, "pc-3", 3)["windows"][0]["source"]["number"], 3);

    // Deleting the preset deletes the file beside it.
    FillPresetList();
    SelectListItem(control::kPresetList, list->FindItem(-1, "all"));
    dialogs.Answer(wxID_YES);
    Click(control::kDeletePreset);
    EXPECT_FALSE(wxFileExists(WorkFile("Presets/all.preset.wall")));
}

// Sixteen wall nodes of four monitors of sixteen windows each, every one of
// the 1,024 tiles changing state once a second: the overview shows each
// box's latest state, and the console's event loop never stops for long.
TEST_F(RemoteWallTest, AWallOfSixteenNodesIsFollowedWithoutStoppingTheLoop)
{
    constexpr int kNodes = 16, kMonitors = 4, kCells = 16, kRounds = 8;
    SelectChoice(control::kSetupLayout, 6); // the 4 x 4 grid
    ASSERT_EQ(g_panels.size(), size_t(kCells));
    const std::string program =
        std::string(std::getenv("PXW_BINARY_DIR") ? std::getenv("PXW_BINARY_DIR")
                                                  : PXW_TEST_BINARY_DIR) +
        "/tests/pxw-simulated-wall-node";
    std::vector<std::unique_ptr<pxwtest::PipedChild>> nodes;
    for (int n = 1; n <= kNodes; ++n)
        nodes.push_back(std::make_unique<pxwtest::PipedChild>(
            std::vector<std::string>{program, std::to_string(broker->Port()), "test",
                                     "sim-" + std::to_string(n), std::to_string(kMonitors),
                                     std::to_string(kCells), std::to_string(kRounds)},
            false, false));
    RemoteWallControl& wall = *CurrentRemoteWall();
    ASSERT_TRUE(PumpUntil(
        [&] { return wall.Wall().OnlineMonitors().size() == size_t(kNodes * kMonitors); }, 20000))
        << wall.Wall().OnlineMonitors().size() << " monitors";
    for (int n = 1; n <= kNodes; ++n)
        for (int m = 1; m <= kMonitors; ++m)
            ASSERT_TRUE(wall.SendWorkspaceTo("sim-" + std::to_string(n), m));
    Click(control::kMonitorWall);
    ASSERT_EQ(WallOverviewBoxes().size(), size_t(kNodes * kMonitors * kCells));

    LoopGapMeter gaps;
    gaps.Begin();
    std::set<std::string> seen;
    const auto allEnded = [&] {
        return std::none_of(nodes.begin(), nodes.end(), [](auto& node) { return node->Running(); });
    };
    const auto allFailed = [] {
        const std::vector<OverviewBox> boxes = WallOverviewBoxes();
        return std::all_of(boxes.begin(), boxes.end(),
                           [](const OverviewBox& box) { return box.box.state == "failed"; });
    };
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const OverviewBox& box : WallOverviewBoxes())
                seen.insert(box.box.state);
            return allEnded();
        },
        (kRounds + 20) * 1000));
    EXPECT_TRUE(PumpUntil(allFailed, 10000)) << "the overview missed the latest states";
    gaps.Stop();
    for (auto& node : nodes)
        EXPECT_FALSE(node->Running());
    EXPECT_TRUE(seen.count("live") && seen.count("stalled") && seen.count("retrying"))
        << ::testing::PrintToString(seen);
    EXPECT_LT(gaps.LongestMs(), 100.0) << "the event loop stopped " << gaps.LongestMs() << " ms, "
                                       << gaps.LongestEndedAfterS() << " s in";
    std::printf("a wall of %d tiles: the longest stop of the event loop %.1f ms\n",
                kNodes * kMonitors * kCells, gaps.LongestMs());
    // Their last will or goodbye: every node offline, every box greyed.
    EXPECT_TRUE(PumpUntil(
        [] {
            const std::vector<OverviewBox> boxes = WallOverviewBoxes();
            return std::none_of(boxes.begin(), boxes.end(),
                                [](const OverviewBox& box) { return box.box.online; });
        },
        10000));
}

} // namespace
} // namespace bustest
