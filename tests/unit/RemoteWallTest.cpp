// The wall nodes as the console sees them: which PCs are nodes and online,
// their monitors for the monitor choice, their tiles' states on the boxes of
// the overview, and the desired wall kept per node with a serial that only
// grows, also across a restart of the console.

#include <gtest/gtest.h>

#include <string>

#include "bus/RemoteWall.h"
#include "bus/WallNodePlan.h"
#include "bus/WallNodes.h"

namespace {

const std::string kNodeTwoMonitors =
    R"({"role":"node","arrangement":2,"monitors":[{"x":0,"y":0,"width":1920,"height":1080},)"
    R"({"x":1920,"y":0,"width":1920,"height":1080}]})";

struct Fed {
    RemoteWall wall{"lobby", "pc-1"};
    std::string problem;

    RemoteChange Take(const std::string& topic, const std::string& payload)
    {
        problem.clear();
        return wall.Take(topic, payload, problem);
    }
    void Node(const std::string& name, bool online = true)
    {
        Take("pxw/lobby/" + name + "/monitors", kNodeTwoMonitors);
        Take("pxw/lobby/" + name + "/online", online ? "online" : "offline");
    }
};

DesiredWindow Window(int x, int y, int w, int h, int source)
{
    DesiredWindow window;
    window.rect = {x, y, w, h};
    if (source >= 0) {
        DesiredSource row;
        row.number = source;
        row.type = 2;
        row.address = "10.0.0.1";
        row.name = "Gate " + std::to_string(source);
        window.source = row;
    }
    return window;
}

TEST(RemoteWall, ListsTheMonitorsOfOnlineNodesOnlyAndNeverItself)
{
    Fed fed;
    EXPECT_EQ(fed.Take("pxw/lobby/pc-3/monitors", kNodeTwoMonitors), RemoteChange::Nodes);
    EXPECT_TRUE(fed.wall.OnlineMonitors().empty()) << "not online yet";
    EXPECT_EQ(fed.Take("pxw/lobby/pc-3/online", "online"), RemoteChange::Nodes);
    fed.Node("pc-2");
    // The console's own announcement, another console, another wall, and
    // topics that are no one's.
    fed.Take("pxw/lobby/pc-1/monitors", kNodeTwoMonitors);
    fed.Take("pxw/lobby/pc-1/online", "online");
    fed.Take("pxw/lobby/desk/monitors",
             R"({"role":"console","monitors":[{"x":0,"y":0,"width":800,"height":600}]})");
    fed.Take("pxw/lobby/desk/online", "online");
    fed.Take("pxw/other/pc-9/monitors", kNodeTwoMonitors);
    fed.Take("pxw/other/pc-9/online", "online");
    fed.Take("pxw/lobby/+/monitors", kNodeTwoMonitors);

    const std::vector<RemoteMonitor> monitors = fed.wall.OnlineMonitors();
    ASSERT_EQ(monitors.size(), 4u);
    EXPECT_EQ(monitors[0].node, "pc-2");
    EXPECT_EQ(monitors[0].monitor, 1);
    EXPECT_EQ(monitors[1].monitor, 2);
    EXPECT_EQ(monitors[1].rect, (WallRect{1920, 0, 1920, 1080}));
    EXPECT_EQ(monitors[2].node, "pc-3");

    // The last will, and a PC that stops being a node.
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/online", "offline"), RemoteChange::Nodes);
    EXPECT_EQ(fed.Take("pxw/lobby/pc-3/monitors", ""), RemoteChange::Nodes);
    EXPECT_TRUE(fed.wall.OnlineMonitors().empty());
}

TEST(RemoteWall, DamagedOrEndlessInputChangesNothing)
{
    Fed fed;
    fed.Node("pc-2");
    const std::string bad[] = {"{", "[]", R"({"role":"node","monitors":[]})",
                               std::string(300 * 1024, '[')};
    for (const std::string& text : bad) {
        EXPECT_EQ(fed.Take("pxw/lobby/pc-2/monitors", text), RemoteChange::None);
        EXPECT_FALSE(fed.problem.empty());
        EXPECT_EQ(fed.Take("pxw/lobby/pc-2/tiles/wall-1-1", text), RemoteChange::None);
        EXPECT_EQ(fed.Take("pxw/lobby/pc-2/desired", text), RemoteChange::None);
    }
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/tiles/wall-1-1", R"({"state":"exploded"})"),
              RemoteChange::None);
    EXPECT_EQ(fed.wall.OnlineMonitors().size(), 2u);

    // Names beyond the most kept, and tiles beyond the most a node has.
    for (size_t i = 0; i < kRemoteNodesMax + 10; ++i)
        fed.Take("pxw/lobby/n" + std::to_string(i) + "/online", "online");
    EXPECT_LE(fed.wall.Nodes().size(), kRemoteNodesMax);
    for (size_t i = 0; i < kRemoteTilesMax + 10; ++i)
        fed.Take("pxw/lobby/pc-2/tiles/t" + std::to_string(i), R"({"state":"live"})");
    EXPECT_EQ(fed.wall.Node("pc-2")->tiles.size(), kRemoteTilesMax);
}

TEST(RemoteWall, SendToAMonitorReplacesItsWindowsAndTheSerialGrows)
{
    Fed fed;
    fed.Node("pc-2");
    ASSERT_TRUE(fed.wall.SendToMonitor(
        "pc-2", 1, {Window(0, 0, 960, 540, 3), Window(960, 0, 960, 540, 4)}, 2));
    ASSERT_TRUE(fed.wall.SendToMonitor("pc-2", 2, {Window(1920, 0, 1920, 1080, 5)}, 2));
    EXPECT_EQ(fed.wall.Node("pc-2")->desired.serial, 2u);
    ASSERT_TRUE(fed.wall.SendToMonitor("pc-2", 1, {Window(0, 0, 1920, 1080, 6)}, 2));

    std::string error;
    const auto sent = ParseDesiredWall(fed.wall.DesiredText("pc-2"), error);
    ASSERT_TRUE(sent) << error;
    EXPECT_EQ(sent->console, "pc-1");
    EXPECT_EQ(sent->serial, 3u);
    EXPECT_EQ(sent->mode, 2);
    ASSERT_EQ(sent->windows.size(), 2u);
    EXPECT_EQ(sent->windows[0].source->number, 5) << "monitor 2 kept";
    EXPECT_EQ(sent->windows[1].source->number, 6);
    EXPECT_EQ(fed.wall.DesiredTopic("pc-2"), "pxw/lobby/pc-2/desired");

    EXPECT_FALSE(fed.wall.SendToMonitor("pc-2", 3, {}, 2));
    EXPECT_FALSE(fed.wall.SendToMonitor("pc-9", 1, {}, 2));

    EXPECT_EQ(fed.wall.ClearAll(2), std::vector<std::string>{"pc-2"});
    EXPECT_TRUE(fed.wall.Node("pc-2")->desired.windows.empty());
    EXPECT_EQ(fed.wall.Node("pc-2")->desired.serial, 4u);
    EXPECT_TRUE(fed.wall.ClearAll(2).empty()) << "an empty wall is not written again";
}

TEST(RemoteWall, ADesiredWallReadBackContinuesItsSerial)
{
    Fed fed;
    fed.Node("pc-2");
    DesiredWall before;
    before.console = "pc-1";
    before.serial = 41;
    before.windows = {Window(0, 0, 1920, 1080, 7)};
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/desired", FormatDesiredWall(before)), RemoteChange::Desired);
    // Its own message coming back is no news.
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/desired", FormatDesiredWall(before)), RemoteChange::None);
    before.serial = 5;
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/desired", FormatDesiredWall(before)), RemoteChange::None);
    ASSERT_TRUE(fed.wall.SendToMonitor("pc-2", 2, {Window(1920, 0, 1920, 1080, 8)}, 0));
    EXPECT_EQ(fed.wall.Node("pc-2")->desired.serial, 42u);
    EXPECT_EQ(fed.wall.Node("pc-2")->desired.windows.size(), 2u);
}

TEST(RemoteWall, BoxesTakeTheStateOfTheNodesTiles)
{
    Fed fed;
    fed.Node("pc-2");
    ASSERT_TRUE(
        fed.wall.SendToMonitor("pc-2", 2,
                               {Window(1920, 0, 960, 540, 3), Window(1920, 540, 960, 540, 4),
                                Window(2880, 0, 960, 540, -1), Window(2880, 540, 960, 540, 5)},
                               0));
    fed.Take("pxw/lobby/pc-2/tiles/wall-2-1",
             R"({"source":3,"name":"Gate north","state":"live","alarm":false})");
    fed.Take("pxw/lobby/pc-2/tiles/wall-2-2", R"({"source":4,"state":"failed"})");

    std::vector<RemoteBox> boxes = fed.wall.Boxes(2);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].monitor, 2);
    EXPECT_EQ(boxes[0].cell, 1);
    EXPECT_EQ(boxes[0].state, "live");
    EXPECT_EQ(boxes[0].name, "Gate north");
    EXPECT_EQ(boxes[1].state, "failed");
    EXPECT_EQ(boxes[1].name, "Gate 4");
    EXPECT_EQ(boxes[2].state, "empty");
    EXPECT_EQ(boxes[3].state, "connecting") << "until the node says";
    EXPECT_TRUE(boxes[0].online);

    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/tiles/wall-2-1", R"({"source":3,"state":"stalled"})"),
              RemoteChange::Tiles);
    EXPECT_EQ(fed.Take("pxw/lobby/pc-2/tiles/wall-2-1", R"({"source":3,"state":"stalled"})"),
              RemoteChange::None);
    fed.Take("pxw/lobby/pc-2/online", "offline");
    boxes = fed.wall.Boxes(2);
    EXPECT_EQ(boxes[0].state, "stalled");
    EXPECT_FALSE(boxes[0].online);

    ASSERT_TRUE(fed.wall.ChangeWindow(
        "pc-2", 0, [](DesiredWindow& window) { window.floating = true; }, 0));
    EXPECT_TRUE(fed.wall.Boxes(2)[0].floating);
    EXPECT_FALSE(fed.wall.ChangeWindow(
        "pc-2", 9, [](DesiredWindow&) {}, 0));
}

} // namespace

namespace {

// A node takes one row per source number in a wall: whatever placed a
// source last (Send to wall, a window's menu, a preset) gives its row to
// every window of that source, so the wall a node reads is never refused
// for two rows of one number.
TEST(RemoteWall, EveryWindowOfASourceCarriesTheRowWrittenLast)
{
    Fed fed;
    fed.Node("pc-2");
    DesiredWindow old = Window(0, 0, 1920, 1080, 3);
    old.source->name = "as a preset stored it";
    ASSERT_TRUE(fed.wall.Replace("pc-2", {old, Window(1920, 0, 960, 540, 4)}, 0));
    DesiredWindow now = Window(1920, 0, 1920, 1080, 3);
    now.source->address = "10.0.0.9";
    ASSERT_TRUE(fed.wall.SendToMonitor("pc-2", 2, {now}, 0));

    std::string error;
    const std::optional<DesiredWall> sent = ParseDesiredWall(fed.wall.DesiredText("pc-2"), error);
    ASSERT_TRUE(sent) << error;
    ASSERT_EQ(sent->windows.size(), 2u);
    for (const DesiredWindow& window : sent->windows)
        EXPECT_TRUE(*window.source == *now.source) << window.source->name;
    EXPECT_TRUE(DesiredRows(*sent, error)) << error;

    // A window's menu switching one window's row changes the others' too.
    ASSERT_TRUE(fed.wall.ChangeWindow(
        "pc-2", 0, [](DesiredWindow& window) { window.source->name = "Gate east"; }, 0));
    const std::optional<DesiredWall> again = ParseDesiredWall(fed.wall.DesiredText("pc-2"), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->windows[1].source->name, "Gate east");
}

} // namespace
