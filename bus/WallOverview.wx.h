#pragma once

// The wall overview: a window of the console with one small box per window
// of every wall node, placed as the window stands on the node's monitors,
// coloured by its tile's state and named by its source; the boxes of a node
// that is offline greyed. A click on a box selects it and opens its menu
// (Float or Dock, Stop, Sources, Full screen), which acts through the
// node's desired wall; a source dragged from the source list onto a box
// plays there.
//
// User-interface thread only.

#include <wx/gdicmn.h>

#include <string>
#include <vector>

#include "bus/RemoteWall.h"

class RemoteWallControl;
class wxWindow;

// Opens the overview, or raises it when it is open.
void ShowWallOverview();
// The overview shows the wall of `control` (null: the bus is off, it shows
// no node).
void WallOverviewFollows(RemoteWallControl* control);

// What the overview shows now, for a look from outside: each box with its
// place in the overview's drawing area; empty while it is closed.
struct OverviewBox {
    wxRect place;
    RemoteBox box;
    bool selected = false;
};
std::vector<OverviewBox> WallOverviewBoxes();
// The drawing area of the overview; null while it is closed.
wxWindow* WallOverviewArea();

// What the menu of a box does.
enum class OverviewAction { FloatOrDock, Stop, Source, FullScreen };
// Does it to window `window` of `node` (`source` for Source); false when
// there is no such window.
bool OverviewAct(const std::string& node, size_t window, OverviewAction action, int source = -1);
