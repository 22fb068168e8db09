// A tile's retained document follows its camera: connecting, live, lost
// when the camera is killed (retrying, with the reason), live again when it
// comes back; every change published as it happens.

#include "BusFixture.h"
#include "TileRecoveryPeers.h"

#include <nlohmann/json.hpp>

#include "bus/Bus.wx.h"

namespace bustest {
namespace {

class BusTileTest : public BusGuiTest {};

// The state words of `watch`'s documents for `tile`, with repeats of the
// same word left out.
std::vector<std::string> States(pxwtest::MqttWatch& watch, const std::string& topic)
{
    std::vector<std::string> states;
    for (const std::string& line : watch.Matching(topic + " \\{.*")) {
        const auto document = nlohmann::json::parse(line.substr(topic.size() + 1), nullptr, false);
        if (!document.is_object())
            continue;
        const std::string state = document["state"].get<std::string>();
        if (states.empty() || states.back() != state)
            states.push_back(state);
    }
    return states;
}

bool Has(const std::vector<std::string>& states, const std::string& state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

TEST_F(BusTileTest, ATileFollowsItsCameraKilledAndRestarted)
{
    tilepeers::Camera camera(tilepeers::Road::Rtsp);
    ASSERT_TRUE(camera.Running()) << camera.Failure();
    SourceEntry& row = (*g_sourceTable)[6];
    row.used = 1;
    row.type = 0; // a plain RTSP device
    row.address = "127.0.0.1:" + std::to_string(camera.Port());
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    const std::string topic = Topic("tiles/panel-1");
    auto tiles = Watch({topic});

    ASSERT_EQ(Ask(R"({"do":"play","source":6,"panel":1})"), Ok(1));
    EXPECT_TRUE(PumpUntil([&] { return Has(States(*tiles, topic), "live"); }, 20000))
        << ::testing::PrintToString(States(*tiles, topic));
    const auto live = nlohmann::json::parse(
        tiles->Matching(topic + R"( \{.*"state":"live".*)").back().substr(topic.size() + 1));
    EXPECT_EQ(live["source"], 6);
    EXPECT_EQ(live["name"], "Source 6");
    EXPECT_TRUE(live["picture_age_ms"].is_number());
    EXPECT_EQ(live["since"].get<std::string>().size(),
              std::string("2026-01-03T15:55:12.345Z").size());

    tiles->Clear();
    camera.Kill();
    EXPECT_TRUE(PumpUntil([&] { return Has(States(*tiles, topic), "retrying"); }, 20000))
        << ::testing::PrintToString(States(*tiles, topic));
    const auto retrying = nlohmann::json::parse(
        tiles->Matching(topic + R"( \{.*"state":"retrying".*)").back().substr(topic.size() + 1));
    EXPECT_FALSE(retrying["reason"].get<std::string>().empty());
    EXPECT_TRUE(retrying["retry_in_ms"].is_number());
    EXPECT_EQ(retrying["source"], 6);

    tiles->Clear();
    ASSERT_TRUE(camera.Restart());
    EXPECT_TRUE(PumpUntil([&] { return Has(States(*tiles, topic), "live"); }, 30000))
        << ::testing::PrintToString(States(*tiles, topic));
    // The retained document is the tile's state now, for whoever comes later.
    auto later = Watch({topic});
    EXPECT_TRUE(WaitLine(*later, topic + R"( \{"source":6,.*"state":"live".*)", 5000));

    // A stop is a change too; a workspace of fewer panels clears the rest.
    ASSERT_EQ(Ask(R"({"do":"stop","panel":1})"), Ok(2));
    EXPECT_TRUE(PumpUntil([&] { return Has(States(*tiles, topic), "stopped"); }, 5000));
    SelectChoice(control::kSetupLayout, 1); // four panels
    auto four = Watch({Topic("tiles/#")});
    EXPECT_TRUE(WaitLine(*four, Topic("tiles/panel-4") + R"( \{.*"state":"empty".*)", 5000));
    SelectChoice(control::kSetupLayout, 0); // one
    EXPECT_TRUE(WaitLine(*four, Topic("tiles/panel-4") + " \\(null\\)", 5000));
}

} // namespace
} // namespace bustest
