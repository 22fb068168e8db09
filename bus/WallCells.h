#pragma once

// Which cell of the wall a layout window stands on, as the bus names it:
// monitor m, cell c of the layout that monitor's windows form (the one of
// the seven layouts most of its windows fill a cell of exactly; the
// workspace's layout when they fill none, or when it fits as well as any
// other). A window that fills no cell stands on the cell under its centre;
// a window off every monitor on none. Of two windows on one cell, the one
// later in the wall's list (opened later, above the other) has it.
// Toolkit-free.

#include <optional>
#include <vector>

#include "wall/MonitorArrangement.h"
#include "workspace/LayoutTable.h"

struct WallCell {
    int monitor = 0; // 1-based; 0 for none
    int cell = 0;    // 1-based; 0 for none
};

// The monitor (1-based) under the centre of `rect`, 0 for none.
int MonitorUnder(const std::vector<MonitorRect>& monitors, const LayoutRect& rect);

// The layout code the windows on `monitor` form (see above).
int32_t MonitorLayout(const MonitorRect& monitor, const std::vector<LayoutRect>& windows,
                      int32_t workspaceLayout);

// The cell of each of `windows` (in the wall's list order) on `monitors`.
std::vector<WallCell> PlaceOnWall(const std::vector<MonitorRect>& monitors,
                                  const std::vector<LayoutRect>& windows, int32_t workspaceLayout);

// Cell `cell` (1-based) of `layout` on `monitor`; none outside the layout.
std::optional<LayoutRect> CellRectangle(const MonitorRect& monitor, int32_t layout, int cell);
