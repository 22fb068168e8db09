#include "workspace/FullScreen.wx.h"

#include <wx/display.h>

#include <algorithm>
#include <vector>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/tile/TileVisibility.h"
#include "wall/MonitorArrangement.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/WindowLook.wx.h"

namespace {

// The workspace panel shown over the workspace: where it stood in the
// workspace and what its tile played there.
struct WorkspacePlace {
    IPPanel* panel = nullptr;
    wxRect rect;
    media::StreamKind stream = media::StreamKind::Main;
};
WorkspacePlace g_workspacePlace;

unsigned g_placementSerial = 0;

ScreenRect ToScreenRect(const wxRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

bool IsFrameOfTheWall(const IPFrame* window)
{
    return std::find(g_frames.begin(), g_frames.end(), window) != g_frames.end();
}

// The monitor of the wall's arrangement that holds most of the window; off
// them (or before any arrangement), the screen's monitor it is on.
wxRect MonitorArea(const IPFrame& window, const wxRect& outer)
{
    const int32_t monitor = MonitorHolding(
        g_monitorRects, g_monitorCount, MonitorRect{outer.x, outer.y, outer.width, outer.height});
    if (monitor >= 0) {
        const MonitorRect& r = g_monitorRects[size_t(monitor)];
        return wxRect(r.x, r.y, r.width, r.height);
    }
    const int display = wxDisplay::GetFromWindow(&window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetGeometry();
}

void ShowOver(IPFrame& window, const wxRect& area)
{
    // The size comes in one step: the stream it needs is chosen as soon as
    // it is there.
    if (window.m_panel)
        window.m_panel->TakeNextSizeAtOnce();
    SetDockedLook(window);
    PlaceWindow(window, area);
    KeepAbove(window, true);
    // The keys (Esc above all) go to the window shown: the toolkit hands a
    // key only to a window with a focused child, and a window that lost its
    // decorations may have none.
    if (window.m_panel)
        window.m_panel->SetFocus();
}

std::string AreaText(const wxRect& area)
{
    return std::to_string(area.x) + "," + std::to_string(area.y) + " " +
           std::to_string(area.width) + "x" + std::to_string(area.height);
}

// "wall window at 960,0 480x300", where it stands now.
std::string WindowName(const IPFrame& window)
{
    return "wall window at " + AreaText(window.GetRect());
}

} // namespace

bool IsFullScreen(const IPFrame& window)
{
    return window.m_fullScreen.has_value();
}

void EnterFullScreen(IPFrame& window)
{
    if (window.m_fullScreen)
        return;
    WallPlace place;
    // A docked window stands where the program put it; a floating one
    // where the window manager has its frame now.
    place.outer = window.m_floating ? FrameRectOnScreen(window) : window.GetRect();
    place.client = window.GetClientSize();
    place.maximised = window.IsMaximized();
    if (window.m_panel)
        place.stream = window.m_panel->ChosenStream();
    place.area = MonitorArea(window, place.outer);
    place.serial = ++g_placementSerial;
    for (IPFrame* other : std::vector<IPFrame*>(g_frames.begin(), g_frames.end()))
        if (other != &window && other->m_fullScreen && other->m_fullScreen->area == place.area)
            LeaveFullScreen(*other);
    window.m_fullScreen = place;
    WriteProgramLog(WindowName(window) + ": full screen over " + AreaText(place.area));
    // A maximised window keeps its rectangle whatever it is asked for: it
    // leaves the maximised state first. The placement is dropped if the
    // full screen has ended (or begun anew) by the time it may go on.
    LeaveMaximisedThen(window, [&window, serial = place.serial] {
        if (window.m_fullScreen && window.m_fullScreen->serial == serial)
            ShowOver(window, window.m_fullScreen->area);
    });
}

void LeaveFullScreen(IPFrame& window)
{
    if (!window.m_fullScreen)
        return;
    const WallPlace place = *window.m_fullScreen;
    window.m_fullScreen.reset();
    WriteProgramLog(WindowName(window) + ": back from full screen");
    KeepAbove(window, false);
    // Back at its size, the tile plays what it played there.
    if (window.m_panel)
        window.m_panel->TakeNextSizeAtOnce(place.stream);
    if (window.m_floating) {
        SetFloatingLook(window);
        PlaceFloating(window, place.outer.GetPosition(), place.client);
        if (place.maximised)
            window.Maximize();
    } else {
        SetDockedLook(window);
        PlaceWindow(window, place.outer);
    }
}

void ToggleFullScreen(IPFrame& window)
{
    if (window.m_fullScreen)
        LeaveFullScreen(window);
    else
        EnterFullScreen(window);
}

IPPanel* WorkspaceFullScreenPanel()
{
    IPPanel* panel = g_workspacePlace.panel;
    if (panel && std::find(g_panels.begin(), g_panels.end(), panel) == g_panels.end())
        g_workspacePlace = {};
    return g_workspacePlace.panel;
}

void LeaveWorkspaceFullScreen()
{
    IPPanel* panel = WorkspaceFullScreenPanel();
    const WorkspacePlace place = g_workspacePlace;
    g_workspacePlace = {};
    if (!panel)
        return;
    panel->TakeNextSizeAtOnce(place.stream);
    panel->SetSize(place.rect);
}

void ToggleWorkspaceFullScreen(IPPanel& panel)
{
    if (!g_workspace || panel.GetParent() != g_workspace)
        return;
    const bool wasShown = WorkspaceFullScreenPanel() == &panel;
    LeaveWorkspaceFullScreen();
    if (wasShown)
        return;
    g_workspacePlace = WorkspacePlace{&panel, panel.GetRect(), panel.ChosenStream()};
    panel.TakeNextSizeAtOnce();
    // The workspace's panels never overlap: above them all, this one covers
    // the workspace until it goes back into its cell.
    panel.SetSize(wxRect(wxPoint(0, 0), g_workspace->GetClientSize()));
    panel.Raise();
}

void ForgetWorkspaceFullScreen()
{
    g_workspacePlace = {};
}

void ToggleFullScreenOf(IPPanel& panel)
{
    if (auto* window = dynamic_cast<IPFrame*>(panel.GetParent())) {
        if (IsFrameOfTheWall(window))
            ToggleFullScreen(*window);
        return;
    }
    ToggleWorkspaceFullScreen(panel);
}

bool AnyFullScreen()
{
    if (WorkspaceFullScreenPanel())
        return true;
    return std::any_of(g_frames.begin(), g_frames.end(),
                       [](const IPFrame* window) { return window->m_fullScreen.has_value(); });
}

bool LeaveEveryFullScreen()
{
    const bool any = AnyFullScreen();
    for (IPFrame* window : std::vector<IPFrame*>(g_frames.begin(), g_frames.end()))
        LeaveFullScreen(*window);
    LeaveWorkspaceFullScreen();
    return any;
}

void LeaveFullScreenOver(const wxRect& monitor)
{
    for (IPFrame* window : std::vector<IPFrame*>(g_frames.begin(), g_frames.end()))
        if (window->m_fullScreen && window->m_fullScreen->area.Intersects(monitor))
            LeaveFullScreen(*window);
}

void DescribeFullScreenCover(const IPPanel& panel, TileView& view)
{
    if (g_workspace && panel.GetParent() == g_workspace) {
        // A workspace panel: the one shown over the workspace hides the
        // others. A wall window shown full screen may cover the main window
        // too, but the operator raises the main window again with a click,
        // so its small tiles go on drawing.
        IPPanel* shown = WorkspaceFullScreenPanel();
        if (shown && shown != &panel)
            view.coveredBy.push_back(ToScreenRect(shown->KnownScreenRect()));
        return;
    }
    const auto* own = dynamic_cast<const IPFrame*>(panel.GetParent());
    if (!own)
        return;
    if (own->m_fullScreen) {
        view.aboveMainWindow = true;
        return;
    }
    for (const IPFrame* window : g_frames)
        if (window != own && window->m_fullScreen && window->IsShownOnScreen())
            view.coveredBy.push_back(ToScreenRect(window->GetRect()));
}
