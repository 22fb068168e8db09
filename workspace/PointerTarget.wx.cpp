#include "workspace/PointerTarget.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

namespace {

// The X windows under the pointer, from the root's child down to the
// deepest one, as the server stacks them.
std::vector<Window> XWindowsUnderPointer(Display* display)
{
    std::vector<Window> chain;
    Window current = DefaultRootWindow(display);
    while (current != None && chain.size() < 64) {
        Window root = None, child = None;
        int rootX, rootY, x, y;
        unsigned int mask;
        if (!XQueryPointer(display, current, &root, &child, &rootX, &rootY, &x, &y, &mask))
            break;
        if (child != None)
            chain.push_back(child);
        current = child;
    }
    return chain;
}

Window XidOf(wxWindow* window)
{
    GdkWindow* gdkWindow = window ? gtk_widget_get_window(window->m_widget) : nullptr;
    return gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? GDK_WINDOW_XID(gdkWindow) : None;
}

bool Contains(const std::vector<Window>& chain, Window xid)
{
    for (Window w : chain)
        if (w == xid)
            return true;
    return false;
}

bool IsUnderPoint(IPPanel* panel, const wxPoint& point)
{
    return panel && panel->IsShownOnScreen() && panel->GetScreenRect().Contains(point);
}

} // namespace

IPPanel* PanelUnderPointer()
{
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay))
        return nullptr;
    // The top-level window that really is on top at the pointer: top-level
    // windows never nest, so at most one of ours is in the chain.
    const std::vector<Window> chain = XWindowsUnderPointer(GDK_DISPLAY_XDISPLAY(gdkDisplay));
    const wxPoint point = wxGetMousePosition();
    for (IPFrame* frame : g_frames)
        if (Contains(chain, XidOf(frame)))
            return IsUnderPoint(frame->m_panel, point) ? frame->m_panel : nullptr;
    if (g_appFrame && Contains(chain, XidOf(g_appFrame))) {
        // Shown over the workspace, one panel covers the others.
        if (IPPanel* shown = WorkspaceFullScreenPanel())
            return IsUnderPoint(shown, point) ? shown : nullptr;
        for (IPPanel* panel : g_panels)
            if (IsUnderPoint(panel, point))
                return panel;
    }
    return nullptr;
}
