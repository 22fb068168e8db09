#include "app/Globals.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "base/WorkingDirectory.h"

ApplicationFrame* g_appFrame = nullptr;
wxPanel* g_titlePanel = nullptr;
wxPanel* g_mainPanel = nullptr;
wxPanel* g_setupPanel = nullptr;
wxPanel* g_presetPanel = nullptr;
wxPanel* g_aboutPanel = nullptr;
wxPanel* g_helpPanel = nullptr;
wxPanel* g_monitorPanel = nullptr;
wxPanel* g_sequencePanel = nullptr;
wxPanel* g_busPanel = nullptr;
wxPanel* g_layoutPanel = nullptr;
wxPanel* g_workspaceTop = nullptr;
wxPanel* g_workspaceLeft = nullptr;
wxPanel* g_workspaceRight = nullptr;
wxPanel* g_workspaceBottom = nullptr;
wxPanel* g_topPanel = nullptr;
wxPanel* g_workspace = nullptr;
PanelList g_panels;
FrameList g_frames;
wxImageList* g_sourceIcons = nullptr;
int32_t g_pxwMode = 0;
int32_t g_layoutType = 1;

wxWindow* FindMainWindowControl(const char* name)
{
    if (!g_appFrame)
        return nullptr;
    return g_appFrame->FindWindow(XRCID(name));
}

bool RecoverLostStreams()
{
    auto* box = FindControl<wxCheckBox>(control::kRecover);
    return box && box->GetValue();
}

wxString WorkingPath(const wxString& name)
{
    return wxString(WorkingDirectoryPath(name.fn_str().data()).c_str(), *wxConvFileName);
}
