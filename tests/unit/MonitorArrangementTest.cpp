#include "wall/MonitorArrangement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Origin {
    int32_t x, y;
};

struct ArrangementCase {
    int32_t code;
    std::string caption;
    std::string preview;
    std::vector<Origin> origins; // in units of W and H
};

class MonitorArrangementTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        g_arrangement = g_monitorWidth = g_monitorHeight = g_monitorCount = 0;
        g_monitorRects = {};
    }
};

const std::vector<ArrangementCase> kCases = {
    {0, "1 column, 1 row", "1x1.png", {{0, 0}}},
    {1, "1 column, 2 rows", "1x2.png", {{0, 0}, {0, 1}}},
    {2, "1 column, 3 rows", "1x3.png", {{0, 0}, {0, 1}, {0, 2}}},
    {3, "1 column, 4 row", "1x4.png", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {4, "2 columns, 1 row", "2x1.png", {{0, 0}, {1, 0}}},
    {5, "2 columns, 2 rows", "2x2.png", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {6, "3 columns, 1 row", "3x1.png", {{0, 0}, {1, 0}, {2, 0}}},
    {7, "4 columns, 1 row", "4x1.png", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
};

TEST_F(MonitorArrangementTest, EveryArrangementPlacesItsMonitorsRowByRow)
{
    const int32_t w = 1280, h = 1024;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(ArrangementCaption(c.code), c.caption);
        EXPECT_EQ(ArrangementPreviewFile(c.code), c.preview);
        SetMonitorArrangement(c.code, w, h);
        EXPECT_EQ(g_arrangement, c.code);
        EXPECT_EQ(g_monitorWidth, w);
        EXPECT_EQ(g_monitorHeight, h);
        ASSERT_EQ(g_monitorCount, int32_t(c.origins.size()));
        for (size_t k = 0; k < c.origins.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(g_monitorRects[k].x, c.origins[k].x * w);
            EXPECT_EQ(g_monitorRects[k].y, c.origins[k].y * h);
            EXPECT_EQ(g_monitorRects[k].width, w);
            EXPECT_EQ(g_monitorRects[k].height, h);
        }
    }
}

TEST_F(MonitorArrangementTest, InvalidCodeChangesNothing)
{
    SetMonitorArrangement(5, 1280, 1024);
    const auto before = g_monitorRects;
    for (int32_t code : {8, -1, 1000}) {
        SetMonitorArrangement(code, 640, 480);
        EXPECT_EQ(g_arrangement, 5);
        EXPECT_EQ(g_monitorWidth, 1280);
        EXPECT_EQ(g_monitorHeight, 1024);
        EXPECT_EQ(g_monitorCount, 4);
        for (int k = 0; k < kMaxMonitors; ++k) {
            EXPECT_EQ(g_monitorRects[k].x, before[k].x);
            EXPECT_EQ(g_monitorRects[k].y, before[k].y);
        }
    }
    EXPECT_STREQ(ArrangementCaption(8), "");
    EXPECT_STREQ(ArrangementPreviewFile(-1), "");
    EXPECT_EQ(ArrangementMonitorCount(8), 0);
}

TEST_F(MonitorArrangementTest, FewerMonitorsLeaveLaterEntriesAlone)
{
    SetMonitorArrangement(7, 100, 50);
    SetMonitorArrangement(0, 800, 600);
    EXPECT_EQ(g_monitorCount, 1);
    EXPECT_EQ(g_monitorRects[0].width, 800);
    EXPECT_EQ(g_monitorRects[3].x, 300); // left over from the 4 x 1 wall, never read
}

TEST_F(MonitorArrangementTest, HugeStoredResolutionSaturatesInsteadOfWrapping)
{
    SetMonitorArrangement(7, 2000000000, 1);
    EXPECT_EQ(g_monitorRects[3].x, 2147483647);
    EXPECT_GT(g_monitorRects[1].x, 0);
}

struct ResolutionCase {
    const char* width;
    const char* height;
    bool accepted;
    int32_t w, h;
};

TEST(ResolutionCheck, BoundsAreInclusiveAndTextIsReadByLeadingDigits)
{
    const ResolutionCase cases[] = {
        {"1920", "1200", true, 1920, 1200},  {"1", "1", true, 1, 1},
        {"1921", "1200", false, 0, 0},       {"1920", "1201", false, 0, 0},
        {"0", "768", false, 0, 0},           {"1024", "0", false, 0, 0},
        {"abc", "768", false, 0, 0},         {"", "768", false, 0, 0},
        {"1024px", "768x", true, 1024, 768}, {"  +800", "\t600", true, 800, 600},
        {"-1024", "768", false, 0, 0},       {"1024", "-768", false, 0, 0},
        {"99999999999", "768", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        const auto r = ReadResolution(c.width, c.height);
        ASSERT_EQ(r.has_value(), c.accepted);
        if (r) {
            EXPECT_EQ(r->width, c.w);
            EXPECT_EQ(r->height, c.h);
        }
    }
}

} // namespace

// The monitor a window stands on, for full screen: four 960x600 monitors in
// a square; a window across a border belongs to the monitor with most of it.
TEST(MonitorHolding, TheMonitorWithTheLargestPartOfTheWindow)
{
    std::array<MonitorRect, kMaxMonitors> square{};
    for (int32_t k = 0; k < 4; ++k)
        square[size_t(k)] = ArrangementMonitorRect(Arrangement2x2, k, 960, 600);
    const struct {
        const char* what;
        MonitorRect window;
        int32_t count;
        int32_t monitor;
    } cases[] = {
        {"inside monitor 1", {1000, 10, 480, 300}, 4, 1},
        {"exactly monitor 3", {960, 600, 960, 600}, 4, 3},
        {"mostly on monitor 2", {700, 500, 200, 300}, 4, 2},
        {"on all four, most on 3", {900, 550, 200, 200}, 4, 3},
        {"half and half: the lower number", {860, 0, 200, 300}, 4, 0},
        {"larger than the wall", {-100, -100, 3000, 2000}, 4, 0},
        {"off every monitor", {1920, 0, 300, 300}, 4, -1},
        {"on a monitor the arrangement does not have", {1000, 10, 480, 300}, 1, -1},
        {"no size", {100, 100, 0, 300}, 4, -1},
        {"no arrangement yet", {100, 100, 300, 300}, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonitorHolding(square, c.count, c.window), c.monitor) << c.what;
}
