#include "workspace/Workspace.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/LayoutTable.h"

#include <wx/choice.h>

void CloseWorkspacePanels()
{
    ForgetWorkspaceFullScreen();
    CloseEachWindow(g_panels);
}

void BuildWorkspaceLayout(int32_t code)
{
    g_layoutType = code;
    if (!g_workspace)
        return;
    const wxSize area = g_workspace->GetSize();
    CloseWorkspacePanels();
    for (const LayoutRect& r : LayoutRectangles(code, area.x, area.y)) {
        auto* panel =
            new IPPanel(g_workspace, wxID_ANY, wxPoint(r.x, r.y), wxSize(r.width, r.height));
        panel->Show();
        g_panels.push_back(panel);
    }
}

void RebuildWorkspaceFromLayoutChoice()
{
    auto* layout = FindControl<wxChoice>(control::kSetupLayout);
    if (layout)
        BuildWorkspaceLayout(layout->GetSelection() + 1);
}

void ApplicationFrame::OnSetupLayout(wxCommandEvent& event)
{
    BuildWorkspaceLayout(event.GetSelection() + 1);
}

void ApplicationFrame::OnSetupClearWorkspace(wxCommandEvent&)
{
    RebuildWorkspaceFromLayoutChoice();
}
