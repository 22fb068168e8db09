#include "workspace/FloatDock.wx.h"

#include "workspace/IPFrame.wx.h"
#include "workspace/WindowLook.wx.h"

void FloatWindow(IPFrame& window)
{
    window.m_floating = 1;
    window.GetPosition(&window.m_restoreX, &window.m_restoreY);
    window.GetSize(&window.m_restoreWidth, &window.m_restoreHeight);
    SetFloatingLook(window);
}

namespace {

// A maximised window keeps its rectangle whatever it is asked for, and
// loses it again when the window manager restores it later; so it leaves
// the maximised state first and is placed after.
void DockAt(IPFrame& window, const wxRect& outer)
{
    window.m_floating = 0;
    LeaveMaximisedThen(window, [&window, outer] {
        SetDockedLook(window);
        PlaceWindow(window, outer);
    });
}

} // namespace

void DockWindow(IPFrame& window)
{
    // Where the user sees it now, maximised or not.
    DockAt(window, FrameRectOnScreen(window));
}

void UndoFloat(IPFrame& window)
{
    DockAt(window, wxRect(window.m_restoreX, window.m_restoreY, window.m_restoreWidth,
                          window.m_restoreHeight));
}
