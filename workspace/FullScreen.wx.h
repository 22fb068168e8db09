#pragma once

// Full screen: a wall window shows its source over the whole monitor it
// stands on, a workspace panel over the whole workspace, until the operator
// brings them back. The window itself grows over the monitor and is raised
// above everything of the program, the main window too; its stream plays on
// and is chosen again for the new size at once (the main stream where the
// source has one and the picture is large). Where the window stood, and how
// it looked, is remembered and given back; nothing else of the wall moves.
// The wall windows it covers draw and decode nothing meanwhile (the tile
// watch asks DescribeFullScreenCover).
//
// User-interface thread only.

#include <wx/gdicmn.h>

class IPFrame;
class IPPanel;
struct TileView;

bool IsFullScreen(const IPFrame& window);
// Shows the window over the monitor that holds most of it (of the wall's
// arrangement; else of the screen). A window already shown over that
// monitor gives it up first: one tile per monitor.
void EnterFullScreen(IPFrame& window);
// Puts the window back where it stood, docked or floating, maximised or
// not, as it was.
void LeaveFullScreen(IPFrame& window);
void ToggleFullScreen(IPFrame& window);

// The workspace panel shown over the workspace, or null.
IPPanel* WorkspaceFullScreenPanel();
void ToggleWorkspaceFullScreen(IPPanel& panel);
void LeaveWorkspaceFullScreen();
// The panels of the workspace are about to go: nothing to give back.
void ForgetWorkspaceFullScreen();

// The tile's full screen: a wall window's or a workspace panel's.
void ToggleFullScreenOf(IPPanel& panel);

// True while any tile is shown full screen.
bool AnyFullScreen();
// Brings every tile shown full screen back; true when there was one.
bool LeaveEveryFullScreen();
// Brings back the wall window shown over `monitor`, if any: windows are
// about to be sent there.
void LeaveFullScreenOver(const wxRect& monitor);

// For the tile watch: what covers `panel` because of full screen.
void DescribeFullScreenCover(const IPPanel& panel, TileView& view);
