#include "app/SettingsDefaults.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace settings {
namespace {

struct Grid {
    int columns;
    int rows;
};

// Columns x rows of the arrangement codes 0..7.
constexpr Grid kGrids[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {3, 1}, {4, 1}};

bool FormsGrid(const std::vector<DisplayRect>& displays, const Grid& grid, int originX, int originY,
               int w, int h)
{
    if (static_cast<size_t>(grid.columns * grid.rows) != displays.size())
        return false;
    std::vector<bool> taken(displays.size(), false);
    for (const DisplayRect& d : displays) {
        int dx = d.x - originX, dy = d.y - originY;
        if (dx % w != 0 || dy % h != 0)
            return false;
        int column = dx / w, row = dy / h;
        if (column < 0 || row < 0 || column >= grid.columns || row >= grid.rows)
            return false;
        size_t cell = static_cast<size_t>(row * grid.columns + column);
        if (taken[cell])
            return false;
        taken[cell] = true;
    }
    return true;
}

WallDefaults Clamped(int32_t arrangement, int w, int h)
{
    return {arrangement, std::clamp(w, 1, int(kMaxMonitorWidth)),
            std::clamp(h, 1, int(kMaxMonitorHeight))};
}

} // namespace

WallDefaults FirstRunWall(const std::vector<DisplayRect>& displays)
{
    if (displays.empty())
        return {0, kMaxMonitorWidth, kMaxMonitorHeight};
    const int w = displays[0].width, h = displays[0].height;
    if (w <= 0 || h <= 0)
        return {0, kMaxMonitorWidth, kMaxMonitorHeight};
    bool equal = std::all_of(displays.begin(), displays.end(),
                             [&](const DisplayRect& d) { return d.width == w && d.height == h; });
    if (equal) {
        int originX = INT_MAX, originY = INT_MAX;
        for (const DisplayRect& d : displays) {
            originX = std::min(originX, d.x);
            originY = std::min(originY, d.y);
        }
        for (int32_t code = 0; code < 8; ++code) {
            if (FormsGrid(displays, kGrids[code], originX, originY, w, h))
                return Clamped(code, w, h);
        }
    }
    return Clamped(0, w, h);
}

std::optional<int32_t> ParseStoredInteger(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1); // from_chars takes a minus sign only
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace settings
