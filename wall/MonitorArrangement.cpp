#include "wall/MonitorArrangement.h"

#include "base/LeadingInteger.h"
#include "base/SaturatingConversion.h"

#include <algorithm>
#include <limits>

namespace {

struct ArrangementInfo {
    const char* caption;
    const char* preview;
    int32_t columns;
    int32_t rows;
};

constexpr ArrangementInfo kArrangements[kArrangementCount] = {
    {"1 column, 1 row", "1x1.png", 1, 1},  {"1 column, 2 rows", "1x2.png", 1, 2},
    {"1 column, 3 rows", "1x3.png", 1, 3}, {"1 column, 4 row", "1x4.png", 1, 4},
    {"2 columns, 1 row", "2x1.png", 2, 1}, {"2 columns, 2 rows", "2x2.png", 2, 2},
    {"3 columns, 1 row", "3x1.png", 3, 1}, {"4 columns, 1 row", "4x1.png", 4, 1},
};

} // namespace

int32_t g_arrangement = 0;
int32_t g_monitorWidth = 0;
int32_t g_monitorHeight = 0;
int32_t g_monitorCount = 0;
std::array<MonitorRect, kMaxMonitors> g_monitorRects{};

const char* ArrangementCaption(int32_t code)
{
    return IsArrangement(code) ? kArrangements[code].caption : "";
}

const char* ArrangementPreviewFile(int32_t code)
{
    return IsArrangement(code) ? kArrangements[code].preview : "";
}

int32_t ArrangementColumns(int32_t code)
{
    return IsArrangement(code) ? kArrangements[code].columns : 0;
}

int32_t ArrangementRows(int32_t code)
{
    return IsArrangement(code) ? kArrangements[code].rows : 0;
}

int32_t ArrangementMonitorCount(int32_t code)
{
    return ArrangementColumns(code) * ArrangementRows(code);
}

MonitorRect ArrangementMonitorRect(int32_t code, int32_t index, int32_t width, int32_t height)
{
    MonitorRect rect;
    const int32_t columns = ArrangementColumns(code);
    if (columns == 0 || index < 0 || index >= ArrangementMonitorCount(code))
        return rect;
    rect.x = SaturateToInt32(int64_t(index % columns) * width);
    rect.y = SaturateToInt32(int64_t(index / columns) * height);
    rect.width = width;
    rect.height = height;
    return rect;
}

namespace {

int64_t OverlapArea(const MonitorRect& a, const MonitorRect& b)
{
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (right <= left || bottom <= top)
        return 0;
    return (right - left) * (bottom - top);
}

} // namespace

int32_t MonitorHolding(const std::array<MonitorRect, kMaxMonitors>& monitors, int32_t count,
                       const MonitorRect& window)
{
    int32_t best = -1;
    int64_t bestArea = 0;
    for (int32_t k = 0; k < std::min(count, kMaxMonitors); ++k) {
        const int64_t area = OverlapArea(monitors[size_t(k)], window);
        if (area > bestArea) {
            best = k;
            bestArea = area;
        }
    }
    return best;
}

void SetMonitorArrangement(int32_t arrangement, int32_t width, int32_t height)
{
    if (!IsArrangement(arrangement))
        return;
    g_arrangement = arrangement;
    g_monitorWidth = width;
    g_monitorHeight = height;
    g_monitorCount = ArrangementMonitorCount(arrangement);
    for (int32_t k = 0; k < g_monitorCount; ++k)
        g_monitorRects[k] = ArrangementMonitorRect(arrangement, k, width, height);
}

bool IsAcceptedResolution(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxMonitorWidth && height <= kMaxMonitorHeight;
}

std::optional<Resolution> ReadResolution(std::string_view widthText, std::string_view heightText)
{
    const Resolution resolution{ParseLeadingInteger(widthText), ParseLeadingInteger(heightText)};
    if (!IsAcceptedResolution(resolution.width, resolution.height))
        return std::nullopt;
    return resolution;
}
