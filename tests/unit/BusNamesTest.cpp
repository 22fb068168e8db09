// The names and addresses of the bus: topic levels a wall or node may take,
// the node's default name, the broker's address as the operator types it.

#include <gtest/gtest.h>

#include <string>

#include "bus/BusNames.h"
#include "bus/BusSettings.h"

namespace {

// Checks the texts that set up the bus against small tables. Names become part of topics, so
// IsBusName accepts what fits in a single level, and DefaultNodeName turns a host name into such a
// name. BusSettings builds on both: a broker address turns the bus on, names left empty get
// defaults, and names given are checked.
TEST(BusNames, AWallOrNodeNameIsOneHarmlessTopicLevel)
{
    for (const char* good : {"lobby", "PC-2", "wall_1", "a.b", "0"})
        EXPECT_TRUE(IsBusName(good)) << good;
    // A slash would split the level, + and # are MQTT wildcards, and topics starting with $ are
    // set apart for the broker.
    for (const std::string& bad :
         {std::string(), std::string("a/b"), std::string("+"), std::string("#"),
          std::string("$SYS"), std::string("a b"), std::string("\x1b[2J"), std::string("é"),
          std::string(kBusNameMax + 1, 'n')})
        EXPECT_FALSE(IsBusName(bad)) << bad;
    // The part from the first dot on is dropped, unfit characters become '-', and a long name is
    // cut to kBusNameMax, so that the result passes IsBusName.
    EXPECT_EQ(DefaultNodeName("wall-pc.example.org"), "wall-pc");
    EXPECT_EQ(DefaultNodeName("pc 2/x"), "pc-2-x");
    EXPECT_EQ(DefaultNodeName(""), "console");
    EXPECT_EQ(DefaultNodeName(std::string(100, 'h')), std::string(kBusNameMax, 'h'));
    EXPECT_TRUE(IsBusName(DefaultNodeName()));

    const BusTopics topics("lobby", "pc-1");
    EXPECT_EQ(topics.Online(), "pxw/lobby/pc-1/online");
    EXPECT_EQ(topics.Tile(WallTileName(2, 5)), "pxw/lobby/pc-1/tiles/wall-2-5");
    EXPECT_EQ(topics.Tile(PanelTileName(16)), "pxw/lobby/pc-1/tiles/panel-16");
    EXPECT_EQ(topics.Command(), "pxw/lobby/pc-1/cmd");
    EXPECT_EQ(topics.Reply(), "pxw/lobby/pc-1/reply");
}

TEST(BusSettings, ReadsTheBrokerAddressAsTyped)
{
    // Without a port, tls decides: 8883 with it, 1883 without. An IPv6 address needs brackets to
    // tell its colons from the port's; they are not kept in host, and BrokerText puts them back.
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:1883", false, "127.0.0.1", 1883},
        {"broker", false, "broker", 1883},
        {"broker", true, "broker", 8883},
        {" mqtt.lan:9001 ", false, "mqtt.lan", 9001},
        {"[::1]:1884", false, "::1", 1884},
        {"[fe80::1]", true, "fe80::1", 8883},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto address = ParseBrokerAddress(c.text, c.tls, error);
        ASSERT_TRUE(address) << c.text << ": " << error;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
    EXPECT_EQ(BrokerText({"::1", 1884}), "[::1]:1884");
    // A colon with no port after it is an error, not a call for the default, and 0 and 65536 lie
    // just outside the valid ports.
    for (const char* bad : {"", ":1883", "host:", "host:0", "host:65536", "host:12x", "a b:1",
                            "[::1", "[]:1", "[::1]x", "ho;st:1", "[::g]:1"}) {
        std::string error;
        EXPECT_FALSE(ParseBrokerAddress(bad, false, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(BusSettings, OffNeedsNothingOnNeedsGoodNames)
{
    BusSettings off;
    off.wall = "a/b";
    EXPECT_FALSE(off.On());
    EXPECT_EQ(CheckBusSettings(off), "");

    BusSettings on;
    on.broker = "127.0.0.1:1883";
    EXPECT_EQ(CheckBusSettings(on), "");
    // Empty names passed the check above because this step fills them in.
    const BusSettings used = NormalisedBusSettings(on);
    EXPECT_EQ(used.wall, kDefaultWallName);
    EXPECT_EQ(used.node, DefaultNodeName());
    on.wall = "lob/by";
    EXPECT_NE(CheckBusSettings(on), "");
    // Made good again first, so that the next check fails for the node alone.
    on.wall = "lobby";
    on.node = "pc#1";
    EXPECT_NE(CheckBusSettings(on), "");
    on.node = "pc1";
    on.user = "bad\nuser";
    EXPECT_NE(CheckBusSettings(on), "");
}

TEST(BusSettings, OnlyNodeNamesTheNodeRole)
{
    EXPECT_EQ(BusSettings().role, WallRole::Console);
    // Case and surrounding blanks are ignored, but the whole word must match: nod and nodes give
    // Console.
    for (const char* node : {"node", "Node", " NODE\t"})
        EXPECT_EQ(StoredWallRole(node), WallRole::Node) << node;
    for (const char* console : {"", "console", "nodes", "nod", "node x", "1", "n\x00de"})
        EXPECT_EQ(StoredWallRole(console), WallRole::Console) << console;
    for (const WallRole role : {WallRole::Console, WallRole::Node})
        EXPECT_EQ(StoredWallRole(WallRoleWord(role)), role);
}

} // namespace
