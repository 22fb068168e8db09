// A preset's record of the wall's other PCs reads back as written, and a
// damaged or hostile one is refused whole with its reason.

#include <gtest/gtest.h>

#include <string>

#include "bus/RemoteWall.h"
#include "bus/WallPreset.h"

namespace {

TEST(WallPreset, ReadsBackAsWrittenAndRefusesWhatIsNoRecord)
{
    DesiredWindow window;
    window.rect = {1920, 0, 960, 540};
    window.source = DesiredSource{3, 2, 1, "10.0.0.3", "Gate"};
    window.floating = true;
    WallPresetNodes nodes;
    nodes["pc-2"].console = "pc-1";
    nodes["pc-2"].serial = 9;
    nodes["pc-2"].mode = 2;
    nodes["pc-2"].windows = {window};
    nodes["pc-3"].console = "pc-1";

    std::string error;
    const auto read = ParseWallPreset(FormatWallPreset(nodes), error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ(read->at("pc-2").mode, 2);
    ASSERT_EQ(read->at("pc-2").windows.size(), 1u);
    EXPECT_EQ(read->at("pc-2").windows[0], window);
    EXPECT_TRUE(read->at("pc-3").windows.empty());
    EXPECT_TRUE(ParseWallPreset(FormatWallPreset({}), error)) << error;

    std::string many = R"({"nodes":{)";
    for (size_t i = 0; i <= kRemoteNodesMax; ++i)
        many += (i ? "," : "") + std::string("\"n") + std::to_string(i) +
                R"(":{"console":"c","serial":0,"mode":0,"windows":[]})";
    many += "}}";
    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {"", "not an object with \"nodes\""},
        {"[]", "not an object with \"nodes\""},
        {R"({"nodes":[]})", "not an object with \"nodes\""},
        {R"({"nodes":{"pc/2":{}}})", "\"pc/2\" is no node name"},
        {R"({"nodes":{"pc-2":{"serial":1}}})", "the wall of pc-2: \"console\" is missing"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deep"},
        {many, "more than 64 nodes"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text.substr(0, 80));
        error.clear();
        EXPECT_FALSE(ParseWallPreset(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
