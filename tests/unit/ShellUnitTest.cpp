#include "base/LeadingInteger.h"
#include "app/LicenseText.h"
#include "app/SettingsDefaults.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(LeadingInteger, ReadsLikeTheOperatorExpects)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},           {"abc", 0},         {"7x", 7},           {"  42", 42},
        {"\t-3", -3},      {"+15", 15},        {"80x", 80},         {"1920", 1920},
        {"- 5", 0},        {"--5", 0},         {"12 34", 12},       {"0x10", 0},
        {"99999999999", 2147483647},           {"-99999999999", -2147483647 - 1},
        {"2147483647", 2147483647},            {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLeadingInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(LicenseText, LongLinesArriveInPiecesThatMakeTheWholeText)
{
    std::string longLine(12000, 'x');
    std::string text = "first\n" + longLine + "\nlast without newline";
    std::istringstream in(text);
    auto pieces = ReadLicensePieces(in);

    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(piece.size(), 4999u);
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    ASSERT_EQ(pieces.size(), 5u); // "first\n", 4999, 4999, 2002 + "\n", the last line
    EXPECT_EQ(pieces[0], "first\n");
    EXPECT_EQ(pieces[3], std::string(2002, 'x') + "\n");
}

TEST(LicenseText, EmptyInputGivesNothing)
{
    std::istringstream in("");
    EXPECT_TRUE(ReadLicensePieces(in).empty());
}

TEST(FirstRunWall, MatchesTheConnectedGridOrFallsBackToOneMonitor)
{
    using settings::DisplayRect;
    struct Case {
        const char* what;
        std::vector<DisplayRect> displays;
        int32_t arrangement, width, height;
    } cases[] = {
        {"no display", {}, 0, 1920, 1200},
        {"one monitor", {{0, 0, 1280, 1024}}, 0, 1280, 1024},
        {"one large monitor is clamped", {{0, 0, 2560, 1440}}, 0, 1920, 1200},
        {"two side by side", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 4, 1024, 768},
        {"two stacked, primary below", {{0, 768, 1024, 768}, {0, 0, 1024, 768}}, 1, 1024, 768},
        {"2 x 2", {{0, 0, 800, 600}, {800, 0, 800, 600}, {0, 600, 800, 600}, {800, 600, 800, 600}},
         5, 800, 600},
        {"four in a row", {{0, 0, 640, 480}, {640, 0, 640, 480}, {1280, 0, 640, 480}, {1920, 0, 640, 480}},
         7, 640, 480},
        {"three in a column", {{0, 0, 640, 480}, {0, 480, 640, 480}, {0, 960, 640, 480}}, 2, 640, 480},
        {"unequal sizes", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0, 1920, 1080},
        {"a gap between them", {{0, 0, 1024, 768}, {1100, 0, 1024, 768}}, 0, 1024, 768},
        {"overlapping mirrors", {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, 0, 1024, 768},
        {"L shape of three", {{0, 0, 800, 600}, {800, 0, 800, 600}, {0, 600, 800, 600}}, 0, 800, 600},
    };
    for (const Case& c : cases) {
        auto wall = settings::FirstRunWall(c.displays);
        EXPECT_EQ(wall.arrangement, c.arrangement) << c.what;
        EXPECT_EQ(wall.width, c.width) << c.what;
        EXPECT_EQ(wall.height, c.height) << c.what;
    }
}
