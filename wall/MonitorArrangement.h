#pragma once

// The monitor arrangements of the wall: eight fixed grids of one to four
// monitors of equal resolution, and where each monitor lies on the desktop.

#include "base/MonitorLimits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum MonitorArrangement : int32_t {
    Arrangement1x1 = 0, // 1 column, 1 row
    Arrangement1x2 = 1, // 1 column, 2 rows
    Arrangement1x3 = 2,
    Arrangement1x4 = 3,
    Arrangement2x1 = 4, // 2 columns, 1 row
    Arrangement2x2 = 5,
    Arrangement3x1 = 6,
    Arrangement4x1 = 7,
};
constexpr int32_t kArrangementCount = 8;
constexpr int32_t kMaxMonitors = 4;

// A monitor's area in desktop pixels; the origin is monitor 0's top-left corner.
struct MonitorRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr bool IsArrangement(int64_t code)
{
    return code >= 0 && code < kArrangementCount;
}

// Caption of the arrangement in the monitor list; empty for other codes.
const char* ArrangementCaption(int32_t code);
// File name of the arrangement's preview picture; empty for other codes.
const char* ArrangementPreviewFile(int32_t code);
// Columns, rows and monitors of the grid; 0 for other codes.
int32_t ArrangementColumns(int32_t code);
int32_t ArrangementRows(int32_t code);
int32_t ArrangementMonitorCount(int32_t code);

// Rectangle of monitor `index` of arrangement `code` for monitors of
// width x height: monitors are numbered row by row, left to right.
MonitorRect ArrangementMonitorRect(int32_t code, int32_t index, int32_t width, int32_t height);

// Current arrangement of the wall; all 0 until an arrangement is applied.
extern int32_t g_arrangement;
extern int32_t g_monitorWidth;
extern int32_t g_monitorHeight;
extern int32_t g_monitorCount;
// Entries 0..g_monitorCount-1 are valid; later ones keep older values.
extern std::array<MonitorRect, kMaxMonitors> g_monitorRects;

// The monitor a window stands on, of the first `count` of `monitors`: the
// one that holds the largest part of the window's rectangle, the lower
// number on a tie; -1 when no part of it lies on any of them.
int32_t MonitorHolding(const std::array<MonitorRect, kMaxMonitors>& monitors, int32_t count,
                       const MonitorRect& window);

// Stores the arrangement and resolution and recomputes the monitor
// rectangles. A code outside 0..7 changes nothing; the resolution is not
// checked here (see ReadResolution).
void SetMonitorArrangement(int32_t arrangement, int32_t width, int32_t height);

// True for a resolution the wall accepts: 1..1920 x 1..1200. Zero and
// negative values are refused alike.
bool IsAcceptedResolution(int32_t width, int32_t height);

struct Resolution {
    int32_t width = 0;
    int32_t height = 0;
};
// Reads the operator's width and height texts with the leading-integer rule;
// empty when the resolution is not accepted.
std::optional<Resolution> ReadResolution(std::string_view widthText, std::string_view heightText);
