#pragma once

class IPPanel;

// The video panel under the mouse pointer, of the workspace or of a layout
// window, taking the windows' real stacking into account (the main window
// stays above the wall); null over anything else.
IPPanel* PanelUnderPointer();
