#pragma once

#include <functional>
#include <string>

#include <wx/gdicmn.h>

class IPPanel;
class wxMouseEvent;

// Arms the drag of the sequence `name` (a row of the sequence list): a
// release over a panel plays the sequence there, as a source's drop plays
// the source.
void BeginSequenceDrag(const std::string& name);

// First half of the main window's idle handling: ends a drag whose release no
// panel handled.
void CancelDragOnIdle();

// While the left button is held over the input list, X keeps sending the
// pointer's events to the list, so the release of a drag never reaches the
// panel under the pointer. This makes the list's left-button release hand
// it to that panel instead (the sequence list's release too). Every drag
// start installs it; calling it again (at start-up, say) changes nothing.
void InstallDragRelease();

// A mouse event on a video panel: a left-button release drops the dragged
// source there, a right press goes to the panel's parent (a layout window
// opens its context menu), a double click shows the panel full screen or
// brings it back, and the panel shows the main window's cursor.
// The application sets it as every panel's mouse handler at start-up.
void HandlePanelMouse(IPPanel& panel, wxMouseEvent& event);

// Where a source dragged from the input list and released over no panel
// may still land (a box of the wall overview): called with the pointer's
// place on the screen and the source; true when it took the drop. An empty
// function for none.
void SetDropElsewhere(std::function<bool(const wxPoint& screen, int source)> drop);
