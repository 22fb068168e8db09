#pragma once

// How a layout window looks to the window manager, and where it lies. On
// GTK a frame's style flags cannot be changed once it exists, so the look is
// asked of the window manager through the GDK window's decorations and
// functions instead.

#include <wx/gdicmn.h>

#include <functional>

class wxTopLevelWindow;

// Docked: no caption, no border; the user can neither move, resize nor close
// it. Also the look of a layout window when it is created.
void SetDockedLook(wxTopLevelWindow& window);
// Floating: caption, border, close and maximise buttons, no minimise; the
// user can move, resize, maximise and close it.
void SetFloatingLook(wxTopLevelWindow& window);
// True while the window asks the window manager for a caption.
bool HasCaptionLook(const wxTopLevelWindow& window);

// Puts the window's outer rectangle at `rect`, also when the toolkit believes
// it is there already (a window manager may have placed it elsewhere).
void PlaceWindow(wxTopLevelWindow& window, const wxRect& rect);

// Puts a floating window's frame with its top-left corner at `frameOrigin`
// and gives its client area `client`: the window manager puts the frame
// around it, whatever frame extents the toolkit believes in meanwhile.
void PlaceFloating(wxTopLevelWindow& window, const wxPoint& frameOrigin, const wxSize& client);

// Asks the window manager to keep the window above the others, the main
// window too (which stays above the wall), or no longer to; and raises it.
void KeepAbove(wxTopLevelWindow& window, bool above);

// The window's outer rectangle as the window manager has it, frame included;
// the toolkit's own idea of it lags behind the window manager's changes
// (a maximised window's frame extents differ from a normal one's).
wxRect FrameRectOnScreen(const wxTopLevelWindow& window);

// Runs `then` once the window is no longer maximised: at once when it is
// not, else once the window manager has taken the request to restore it
// (a maximised window keeps its rectangle whatever it is asked for), or
// after kMaximisedWaitMs if the window manager never answers. Never blocks;
// `then` is dropped if the window is destroyed first.
constexpr unsigned kMaximisedWaitMs = 1000;
void LeaveMaximisedThen(wxTopLevelWindow& window, std::function<void()> then);
