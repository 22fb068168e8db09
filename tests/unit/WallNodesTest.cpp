// The documents the PCs of one wall exchange: what a node announces, what
// the console wants it to show, and the credentials it sends apart. Each
// reads back what was written, and a document that is damaged or hostile is
// refused with a reason, never half read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/WallNodes.h"

namespace {

DesiredSource Camera(int number, const std::string& name = {})
{
    DesiredSource source;
    source.number = number;
    source.type = 2;
    source.channel = 1;
    source.address = "10.0.0." + std::to_string(number) + ":554";
    source.name = name;
    return source;
}

TEST(WallNodes, EveryDocumentReadsBackAsWritten)
{
    NodeAnnouncement announcement;
    announcement.arrangement = 3;
    announcement.monitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    std::string error;
    const auto announced = ParseNodeAnnouncement(FormatNodeAnnouncement(announcement), error);
    ASSERT_TRUE(announced) << error;
    EXPECT_EQ(announced->role, WallRole::Node);
    EXPECT_EQ(announced->arrangement, 3);
    EXPECT_EQ(announced->monitors, announcement.monitors);

    DesiredWall wall;
    wall.console = "pc-1";
    wall.serial = 12;
    wall.mode = 1;
    DesiredWindow plain;
    plain.rect = {0, 0, 960, 540};
    plain.source = Camera(3, "Gate north \xC2\xB7 \"east\"");
    plain.fullScreen = true;
    DesiredWindow sequence;
    sequence.rect = {960, 0, 960, 540};
    sequence.sequence = "Gates";
    sequence.steps = {{Camera(1), 10}, {Camera(2), 5}};
    sequence.floating = true;
    DesiredWindow empty;
    empty.rect = {0, 540, 960, 540};
    wall.windows = {plain, sequence, empty};
    const auto desired = ParseDesiredWall(FormatDesiredWall(wall), error);
    ASSERT_TRUE(desired) << error;
    EXPECT_EQ(desired->console, "pc-1");
    EXPECT_EQ(desired->serial, 12u);
    EXPECT_EQ(desired->mode, 1);
    ASSERT_EQ(desired->windows.size(), 3u);
    EXPECT_TRUE(desired->windows[0] == plain);
    EXPECT_TRUE(desired->windows[1] == sequence);
    EXPECT_TRUE(desired->windows[2] == empty);

    const auto credentials =
        ParseNodeCredentials(FormatNodeCredentials({{3, "op", "p\"w\\rd"}}), error);
    ASSERT_TRUE(credentials) << error;
    ASSERT_EQ(credentials->size(), 1u);
    EXPECT_EQ((*credentials)[0].source, 3);
    EXPECT_EQ((*credentials)[0].password, "p\"w\\rd");
}

TEST(WallNodes, ADamagedOrHostileDocumentIsRefusedWithItsReason)
{
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> desired = {
        {"", "not JSON"},
        {"[1]", "not a JSON object"},
        {"{\"console\":\"pc-1\",\"serial\":1,\"mode\":0,\"windows\":" + deep + "}",
         "nested too deep"},
        {"{\"serial\":1,\"mode\":0,\"windows\":[]}", "\"console\" is missing"},
        {R"({"console":"pc-1","serial":-1,"mode":0,"windows":[]})",
         "\"serial\" must be 0 to 9223372036854775807"},
        {R"({"console":"pc-1","serial":1,"mode":"0","windows":[]})",
         "\"mode\" must be a whole number"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":{}})", "\"windows\" must be a list"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":[{"x":0,"y":0,"width":0,"height":5}]})",
         "\"width\" must be 1 to 65535"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":[{"x":0,"y":0,"width":5,"height":5,)"
         R"("source":{"number":64,"type":2,"address":"a"}}]})",
         "\"number\" must be 0 to 63"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":[{"x":0,"y":0,"width":5,"height":5,)"
         R"("source":{"number":1,"type":2,"address":")" +
             std::string(3000, 'a') + R"("}}]})",
         "\"address\" is longer than 2048 bytes"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":[{"x":0,"y":0,"width":5,"height":5,)"
         R"("sequence":{"name":"Gates","steps":[]}}]})",
         "the sequence \"Gates\" has no step"},
        {R"({"console":"pc-1","serial":1,"mode":0,"windows":[{"x":0,"y":0,"width":5,"height":5,)"
         R"("floating":1}]})",
         "\"floating\" must be true or false"},
        {"{\"console\":\"pc-1\",\"serial\":1,\"mode\":0,\"windows\":[" +
             std::string(300 * 1024, ' ') + "]}",
         "larger than 262144 bytes"},
    };
    for (const Case& c : desired) {
        std::string error;
        EXPECT_FALSE(ParseDesiredWall(c.text, error)) << c.text.substr(0, 200);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 200);
    }

    const std::vector<Case> announcements = {
        {R"({"role":"boss","monitors":[{"x":0,"y":0,"width":5,"height":5}]})",
         "\"role\" must be \"console\" or \"node\""},
        {R"({"role":"node","monitors":[]})", "\"monitors\" is empty"},
        {R"({"role":"node","monitors":[1,2,3,4,5]})", "\"monitors\" holds more than 4"},
        {R"({"role":"node","monitors":[7]})", "a monitor must be a JSON object"},
    };
    for (const Case& c : announcements) {
        std::string error;
        EXPECT_FALSE(ParseNodeAnnouncement(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    std::string error;
    EXPECT_FALSE(ParseNodeCredentials(R"({"credentials":[{"source":1,"user":"op"}]})", error));
    EXPECT_EQ(error, "\"password\" is missing");
}

} // namespace
