#include "workspace/LayoutTable.h"

#include "base/SaturatingConversion.h"

#include <algorithm>
#include <limits>

namespace {

// A large panel: its top-left cell and how many cells it spans each way.
struct Block {
    int column;
    int row;
    int span;
};

struct LayoutInfo {
    int grid; // n: the area is an n x n grid of cells
    int panels;
    std::vector<Block> blocks;
};

// Indexed by code - 1.
const LayoutInfo kLayouts[] = {
    {1, 1, {{0, 0, 1}}},             // LayoutSingle: one panel is the whole area
    {2, 4, {}},                      // LayoutGrid2x2
    {3, 6, {{1, 1, 2}}},             // LayoutBig1Small5
    {3, 9, {}},                      // LayoutGrid3x3
    {4, 10, {{2, 0, 2}, {2, 2, 2}}}, // LayoutBig2Small8
    {4, 13, {{2, 2, 2}}},            // LayoutBig1Small12
    {4, 16, {}},                     // LayoutGrid4x4
};

bool Covered(const LayoutInfo& layout, int column, int row)
{
    return std::any_of(layout.blocks.begin(), layout.blocks.end(), [&](const Block& b) {
        return column >= b.column && column < b.column + b.span && row >= b.row &&
               row < b.row + b.span;
    });
}

} // namespace

int LayoutPanelCount(int32_t code)
{
    return IsLayoutType(code) ? kLayouts[code - 1].panels : 0;
}

std::vector<LayoutRect> LayoutRectangles(int32_t code, int32_t width, int32_t height, int32_t x0,
                                         int32_t y0)
{
    std::vector<LayoutRect> rects;
    if (!IsLayoutType(code))
        return rects;
    const LayoutInfo& layout = kLayouts[code - 1];
    // An area never has a negative extent; treat one as empty.
    const int64_t cw = std::max<int32_t>(width, 0) / layout.grid;
    const int64_t ch = std::max<int32_t>(height, 0) / layout.grid;
    auto at = [&](int column, int row, int span) {
        return LayoutRect{SaturateToInt32(x0 + column * cw), SaturateToInt32(y0 + row * ch),
                          SaturateToInt32(span * cw), SaturateToInt32(span * ch)};
    };
    rects.reserve(layout.panels);
    for (int column = 0; column < layout.grid; ++column)
        for (int row = 0; row < layout.grid; ++row)
            if (!Covered(layout, column, row))
                rects.push_back(at(column, row, 1));
    for (const Block& block : layout.blocks)
        rects.push_back(at(block.column, block.row, block.span));
    return rects;
}
