#include "bus/WallCells.h"

#include <set>

namespace {

bool Inside(const MonitorRect& area, int64_t x, int64_t y)
{
    return x >= area.x && y >= area.y && x < int64_t(area.x) + area.width &&
           y < int64_t(area.y) + area.height;
}

bool Inside(const LayoutRect& area, int64_t x, int64_t y)
{
    return x >= area.x && y >= area.y && x < int64_t(area.x) + area.width &&
           y < int64_t(area.y) + area.height;
}

int64_t CentreX(const LayoutRect& rect)
{
    return int64_t(rect.x) + rect.width / 2;
}

int64_t CentreY(const LayoutRect& rect)
{
    return int64_t(rect.y) + rect.height / 2;
}

std::vector<LayoutRect> Cells(const MonitorRect& monitor, int32_t layout)
{
    return LayoutRectangles(layout, monitor.width, monitor.height, monitor.x, monitor.y);
}

// The 1-based cell of `cells` that `window` fills, else the one under its
// centre; 0 for none.
int CellOf(const std::vector<LayoutRect>& cells, const LayoutRect& window)
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == window)
            return int(i) + 1;
    for (size_t i = 0; i < cells.size(); ++i)
        if (Inside(cells[i], CentreX(window), CentreY(window)))
            return int(i) + 1;
    return 0;
}

} // namespace

int MonitorUnder(const std::vector<MonitorRect>& monitors, const LayoutRect& rect)
{
    for (size_t i = 0; i < monitors.size(); ++i)
        if (Inside(monitors[i], CentreX(rect), CentreY(rect)))
            return int(i) + 1;
    return 0;
}

int32_t MonitorLayout(const MonitorRect& monitor, const std::vector<LayoutRect>& windows,
                      int32_t workspaceLayout)
{
    int best = 0;
    int32_t bestCode = IsLayoutType(workspaceLayout) ? workspaceLayout : LayoutSingle;
    int workspaceCount = 0;
    for (int32_t code = LayoutSingle; code <= LayoutGrid4x4; ++code) {
        const std::vector<LayoutRect> cells = Cells(monitor, code);
        int count = 0;
        for (const LayoutRect& window : windows)
            for (const LayoutRect& cell : cells)
                if (cell == window) {
                    ++count;
                    break;
                }
        if (code == workspaceLayout)
            workspaceCount = count;
        if (count > best) {
            best = count;
            bestCode = code;
        }
    }
    if (best == 0 || workspaceCount == best)
        return IsLayoutType(workspaceLayout) ? workspaceLayout : bestCode;
    return bestCode;
}

std::vector<WallCell> PlaceOnWall(const std::vector<MonitorRect>& monitors,
                                  const std::vector<LayoutRect>& windows, int32_t workspaceLayout)
{
    std::vector<WallCell> places(windows.size());
    std::vector<std::vector<size_t>> onMonitor(monitors.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const int monitor = MonitorUnder(monitors, windows[i]);
        if (monitor > 0)
            onMonitor[monitor - 1].push_back(i);
    }
    for (size_t m = 0; m < monitors.size(); ++m) {
        std::vector<LayoutRect> rects;
        for (const size_t i : onMonitor[m])
            rects.push_back(windows[i]);
        const std::vector<LayoutRect> cells =
            Cells(monitors[m], MonitorLayout(monitors[m], rects, workspaceLayout));
        std::set<int> taken;
        // Later windows first: the one above has the cell.
        for (auto it = onMonitor[m].rbegin(); it != onMonitor[m].rend(); ++it) {
            const int cell = CellOf(cells, windows[*it]);
            if (cell == 0 || !taken.insert(cell).second)
                continue;
            places[*it] = {int(m) + 1, cell};
        }
    }
    return places;
}

std::optional<LayoutRect> CellRectangle(const MonitorRect& monitor, int32_t layout, int cell)
{
    const std::vector<LayoutRect> cells = Cells(monitor, layout);
    if (cell < 1 || size_t(cell) > cells.size())
        return std::nullopt;
    return cells[size_t(cell) - 1];
}
