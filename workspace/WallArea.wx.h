#pragma once

// A window's or monitor's rectangle as the wall's listeners take it.

#include <wx/window.h>

#include "workspace/WallActions.h"

inline WallArea ToWallArea(const wxRect& rect)
{
    return WallArea{rect.x, rect.y, rect.width, rect.height};
}

// The top-level window `window` stands in, as a rectangle of the desktop.
inline WallArea WallAreaOf(const wxWindow& window)
{
    const wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(&window));
    return ToWallArea((top ? top : &window)->GetRect());
}
