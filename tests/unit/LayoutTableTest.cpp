#include "workspace/LayoutTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

void PrintTo(const LayoutRect& r, std::ostream* os)
{
    *os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

namespace {

using Rects = std::vector<LayoutRect>;

// Small cells of an n x n grid of cw x ch, column by column.
Rects Cells(int n, int32_t cw, int32_t ch, int32_t x0 = 0, int32_t y0 = 0)
{
    Rects out;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            out.push_back({x0 + c * cw, y0 + r * ch, cw, ch});
    return out;
}

TEST(LayoutTable, WorkspaceLayoutsIn536x400)
{
    EXPECT_EQ(LayoutRectangles(LayoutSingle, 536, 400), (Rects{{0, 0, 536, 400}}));
    EXPECT_EQ(
        LayoutRectangles(LayoutGrid2x2, 536, 400),
        (Rects{{0, 0, 268, 200}, {0, 200, 268, 200}, {268, 0, 268, 200}, {268, 200, 268, 200}}));
    EXPECT_EQ(LayoutRectangles(LayoutBig1Small5, 536, 400), (Rects{{0, 0, 178, 133},
                                                                   {0, 133, 178, 133},
                                                                   {0, 266, 178, 133},
                                                                   {178, 0, 178, 133},
                                                                   {356, 0, 178, 133},
                                                                   {178, 133, 356, 266}}));
    EXPECT_EQ(LayoutRectangles(LayoutGrid3x3, 536, 400), Cells(3, 178, 133));

    const Rects big2 = {{0, 0, 134, 100},     {0, 100, 134, 100},   {0, 200, 134, 100},
                        {0, 300, 134, 100},   {134, 0, 134, 100},   {134, 100, 134, 100},
                        {134, 200, 134, 100}, {134, 300, 134, 100}, {268, 0, 268, 200},
                        {268, 200, 268, 200}};
    EXPECT_EQ(LayoutRectangles(LayoutBig2Small8, 536, 400), big2);

    Rects big1 = {{0, 0, 134, 100},     {0, 100, 134, 100},   {0, 200, 134, 100},
                  {0, 300, 134, 100},   {134, 0, 134, 100},   {134, 100, 134, 100},
                  {134, 200, 134, 100}, {134, 300, 134, 100}, {268, 0, 134, 100},
                  {268, 100, 134, 100}, {402, 0, 134, 100},   {402, 100, 134, 100},
                  {268, 200, 268, 200}};
    EXPECT_EQ(LayoutRectangles(LayoutBig1Small12, 536, 400), big1);

    const Rects grid4 = LayoutRectangles(LayoutGrid4x4, 536, 400);
    EXPECT_EQ(grid4, Cells(4, 134, 100));
    EXPECT_EQ(grid4[4], (LayoutRect{134, 0, 134, 100})); // the fifth starts the second column
}

TEST(LayoutTable, PanelCountsMatchTheGeometry)
{
    const int counts[] = {1, 4, 6, 9, 10, 13, 16};
    for (int32_t code = 1; code <= 7; ++code) {
        EXPECT_EQ(LayoutPanelCount(code), counts[code - 1]);
        EXPECT_EQ(LayoutRectangles(code, 536, 400).size(), size_t(counts[code - 1]));
    }
}

TEST(LayoutTable, LargePanelUsesTruncatedCellSize)
{
    // 536 / 3 = 178: the large panel ends at 534, not at the right edge.
    const LayoutRect big = LayoutRectangles(LayoutBig1Small5, 536, 400).back();
    EXPECT_EQ(big.x + big.width, 534);
    EXPECT_EQ(big.y + big.height, 399);
}

TEST(LayoutTable, OffsetOntoSecondMonitorOfTwoColumns)
{
    // Monitor 2 of "2 columns, 1 row" at 1024 x 768 lies at (1024, 0).
    EXPECT_EQ(LayoutRectangles(LayoutBig1Small5, 1024, 768, 1024, 0),
              (Rects{{1024, 0, 341, 256},
                     {1024, 256, 341, 256},
                     {1024, 512, 341, 256},
                     {1365, 0, 341, 256},
                     {1706, 0, 341, 256},
                     {1365, 256, 682, 512}}));
    EXPECT_EQ(LayoutRectangles(LayoutSingle, 1280, 1024, 0, 0), (Rects{{0, 0, 1280, 1024}}));
    EXPECT_EQ(LayoutRectangles(LayoutGrid2x2, 800, 600, 0, 600).front(),
              (LayoutRect{0, 600, 400, 300}));
}

TEST(LayoutTable, InvalidCodesGiveNoPanels)
{
    for (int32_t code : {0, 8, -1, 100}) {
        EXPECT_TRUE(LayoutRectangles(code, 536, 400).empty()) << code;
        EXPECT_EQ(LayoutPanelCount(code), 0) << code;
    }
}

TEST(LayoutTable, DegenerateAreasGiveEmptyPanelsNotNegativeOnes)
{
    for (const LayoutRect& r : LayoutRectangles(LayoutGrid4x4, -40, 3)) {
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
}

} // namespace
