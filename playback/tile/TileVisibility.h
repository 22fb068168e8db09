#pragma once

// Whether anybody can see a video tile, decided from what the screen holds:
// the tile's rectangle, whether its window is shown and not minimised, the
// monitors' rectangles and the main window, which stays on top of the wall.
// A tile nobody sees need not decode, scale or draw its pictures. Toolkit-
// free: the windows gather the rectangles, this decides.

#include <vector>

// A rectangle in screen pixels; empty when either side is not positive.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The main window as the screen has it.
struct MainWindowView {
    ScreenRect rect;
    bool shown = false;
    bool minimised = false;
};

// One tile as the screen has it.
struct TileView {
    ScreenRect rect;
    // The tile's window is mapped with the tile in it, and not minimised.
    bool shown = false;
    bool minimised = false;
    // The tile is part of the main window itself, which never covers its
    // own tiles.
    bool inMainWindow = false;
    // The tile's window stands above the main window (a tile shown over its
    // whole monitor), which then covers none of it either.
    bool aboveMainWindow = false;
    // Windows above the tile, each hiding what it covers (a tile shown over
    // its whole monitor hides the wall windows below it).
    std::vector<ScreenRect> coveredBy;
};

// True when no pixel of the tile can be seen: its window is not shown or is
// minimised, or every part of it that lies on a monitor is under the shown
// main window or under one of the windows that cover it. With no monitor
// known, the whole screen is taken to be one.
bool TileHidden(const TileView& tile, const MainWindowView& main,
                const std::vector<ScreenRect>& monitors);
