#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "sequences/SequenceFile.h"
#include "sources/SourceTable.h"
#include "workspace/DragDrop.wx.h"
#include "workspace/DragState.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/PointerTarget.wx.h"
#include "workspace/WallArea.wx.h"

#include <wx/listctrl.h>

namespace {

// A drop starts the demo at this period; Play starts it at 33 ms.
constexpr int kDroppedDemoPeriodMs = 100;

std::function<bool(const wxPoint&, int)> g_dropElsewhere;

void CopyMainWindowCursor(wxWindow& window)
{
    if (g_appFrame)
        window.SetCursor(g_appFrame->GetCursor());
}

bool OnTheWall(const IPPanel& panel)
{
    return panel.GetParent() != g_workspace;
}

// The sequence is read at the drop, as a preset is at its restore: what the
// file holds now plays.
void DropSequenceOnPanel(IPPanel& panel, const std::string& name)
{
    const std::optional<TileSequence> sequence =
        ReadSequenceToPlay(name, "for the drop on a panel");
    if (sequence && panel.PlaySequence(*sequence) && OnTheWall(panel)) {
        const WallArea touched = WallAreaOf(panel);
        OperatorActedOnWall("a sequence dropped on a wall window", &touched);
    }
}

void DropOnPanel(IPPanel& panel)
{
    if (g_appFrame)
        g_appFrame->SetCursor(*wxSTANDARD_CURSOR);
    CopyMainWindowCursor(panel);
    if (g_dragActive && !g_dragSequence.empty()) {
        g_dragActive = 0;
        DropSequenceOnPanel(panel, g_dragSequence);
        return;
    }
    if (g_dragActive && g_dragSource != -1 && IsUsedSource(g_sourceTable, g_dragSource)) {
        // A source dropped on a tile of a sequence ends the sequence there.
        panel.Stop(false);
        panel.m_sourceIndex = g_dragSource;
        panel.StartPlayback(kDroppedDemoPeriodMs);
        if (OnTheWall(panel)) {
            const WallArea touched = WallAreaOf(panel);
            OperatorActedOnWall("a source dropped on a wall window", &touched);
        }
    }
    g_dragActive = 0;
}

void OnInputListLeftUp(wxMouseEvent& event)
{
    event.Skip(); // the list still handles its own release
    if (!g_dragActive)
        return;
    IPPanel* panel = PanelUnderPointer();
    if (!panel) {
        if (g_dropElsewhere && g_dragSequence.empty() && g_dragSource != -1 &&
            IsUsedSource(g_sourceTable, g_dragSource) &&
            g_dropElsewhere(wxGetMousePosition(), g_dragSource)) {
            g_dragActive = 0;
            if (g_appFrame)
                g_appFrame->SetCursor(*wxSTANDARD_CURSOR);
        }
        return; // else ended by the idle check
    }
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(panel);
    release.SetId(panel->GetId());
    release.SetPosition(panel->ScreenToClient(wxGetMousePosition()));
    panel->GetEventHandler()->ProcessEvent(release);
}

} // namespace

void SetDropElsewhere(std::function<bool(const wxPoint&, int)> drop)
{
    g_dropElsewhere = std::move(drop);
}

void ApplicationFrame::OnInputListBeginDrag(wxListEvent& event)
{
    const long row = event.GetIndex();
    if (!IsUsedSource(g_sourceTable, row))
        return;
    wxImage image(WorkingPath("cam_on.ico"), wxBITMAP_TYPE_ICO);
    SetCursor(image.IsOk() ? wxCursor(image) : wxCursor());
    g_dragSource = static_cast<int32_t>(row);
    g_dragSequence.clear();
    g_dragActive = 1;
    InstallDragRelease(); // the release of this drag arrives at the list
}

void BeginSequenceDrag(const std::string& name)
{
    if (name.empty() || !g_appFrame)
        return;
    wxImage image(WorkingPath("cam_on.ico"), wxBITMAP_TYPE_ICO);
    g_appFrame->SetCursor(image.IsOk() ? wxCursor(image) : wxCursor());
    g_dragSequence = name;
    g_dragActive = 1;
    InstallDragRelease();
}

void HandlePanelMouse(IPPanel& panel, wxMouseEvent& event)
{
    if (event.LeftUp()) {
        DropOnPanel(panel);
        return;
    }
    // The layout window opens its context menu; the workspace ignores it.
    if (event.RightDown() && panel.GetParent())
        panel.GetParent()->GetEventHandler()->ProcessEvent(event);
    // A double click: full screen, and back. The layout window does it for
    // its monitor; the workspace has no handler, so it is done here.
    if (event.LeftDClick()) {
        if (panel.GetParent() == g_workspace)
            ToggleWorkspaceFullScreen(panel);
        else if (panel.GetParent())
            panel.GetParent()->GetEventHandler()->ProcessEvent(event);
    }
    CopyMainWindowCursor(panel);
}

void CancelDragOnIdle()
{
    if (!g_dragActive || wxGetMouseState().LeftIsDown())
        return;
    if (g_appFrame)
        g_appFrame->SetCursor(*wxSTANDARD_CURSOR);
    g_dragActive = 0;
}

void InstallDragRelease()
{
    for (const char* name : {control::kInputList, control::kSequenceList}) {
        if (auto* list = FindControl<wxListCtrl>(name)) {
            list->Unbind(wxEVT_LEFT_UP, &OnInputListLeftUp); // once, however often called
            list->Bind(wxEVT_LEFT_UP, &OnInputListLeftUp);
        }
    }
}
