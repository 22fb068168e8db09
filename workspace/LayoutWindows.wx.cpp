#include "workspace/LayoutWindows.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "wall/MonitorArrangement.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutTable.h"
#include "workspace/WallArea.wx.h"

#include <wx/choice.h>

namespace {

std::function<void()> g_stopWallFilling;
RemoteWallActions g_remoteWall;

} // namespace

void SetWallFillingStop(std::function<void()> stop)
{
    g_stopWallFilling = std::move(stop);
}

void SetRemoteWallActions(RemoteWallActions actions)
{
    g_remoteWall = std::move(actions);
}

void CloseAllLayoutWindows()
{
    if (g_stopWallFilling) {
        const std::function<void()> stop = std::move(g_stopWallFilling);
        g_stopWallFilling = nullptr;
        stop();
    }
    CloseEachWindow(g_frames);
}

void ApplicationFrame::OnSetupAdd(wxCommandEvent&)
{
    // Only monitors of the applied arrangement have a rectangle; with none
    // selected (no arrangement yet) nothing is placed.
    auto* monitorChoice = FindControl<wxChoice>(control::kSetupMonitor);
    const int monitor = monitorChoice ? monitorChoice->GetSelection() : wxNOT_FOUND;
    if (monitor >= g_monitorCount && g_remoteWall.send) {
        // A monitor of another PC of the wall.
        g_remoteWall.send(monitor - g_monitorCount);
        return;
    }
    if (monitor < 0 || monitor >= g_monitorCount || monitor >= kMaxMonitors)
        return;
    const MonitorRect area = g_monitorRects[monitor];
    // A tile shown over that monitor would stand above the new windows.
    LeaveFullScreenOver(wxRect(area.x, area.y, area.width, area.height));
    const WallArea touched{area.x, area.y, area.width, area.height};
    OperatorActedOnWall("Send to wall", &touched);

    auto workspacePanel = g_panels.begin();
    for (const LayoutRect& r :
         LayoutRectangles(g_layoutType, area.width, area.height, area.x, area.y)) {
        auto* window = new IPFrame("Layout Window", wxPoint(r.x, r.y), wxSize(r.width, r.height));
        window->Show();
        if (workspacePanel != g_panels.end()) {
            PlayAsOn(*window->m_panel, **workspacePanel);
            ++workspacePanel;
        }
        g_frames.push_back(window);
    }
}

void ApplicationFrame::OnSetupClear(wxCommandEvent&)
{
    OperatorActedOnWall("Clear");
    CloseAllLayoutWindows();
    if (g_remoteWall.clear)
        g_remoteWall.clear();
}

void PlayAsOn(IPPanel& panel, const IPPanel& model)
{
    // A sequence goes on from the step the model shows, so both show the
    // same picture at first.
    if (const TileSequence* sequence = model.Sequence()) {
        if (panel.PlaySequence(*sequence, model.SequenceStep(), model.SequencePaused()))
            return;
    }
    panel.Play(model.m_sourceIndex);
}
