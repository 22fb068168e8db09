#pragma once

#include <wx/window.h>

#include "playback/media/Media.h"

// The X11 window id a video sink draws into for `window`: its own native
// window, created if GTK had not made one, and known to the X server by the
// time this returns. 0 when the window has no X11 window (not inside a
// top-level window, or not on X11). User-interface thread only.
media::NativeWindow NativeVideoWindow(wxWindow* window);
