#include "app/ApplicationFrame.wx.h"

#include "app/Globals.wx.h"
#include "app/Settings.wx.h"
#include "playback/IPPanel.wx.h"
#include "presets/PresetPage.wx.h"
#include "sources/SourceTable.h"
#include "wall/WallStartup.wx.h"
#include "workspace/DragCheck.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutWindows.wx.h"
#include "workspace/Workspace.wx.h"

#include <wx/xrc/xmlres.h>

// clang-format off
wxBEGIN_EVENT_TABLE(ApplicationFrame, wxFrame)
    // shell
    EVT_MENU(wxID_EXIT, ApplicationFrame::OnExitCommand)
    EVT_CLOSE(ApplicationFrame::OnClose)
    // setup page and tabs
    EVT_LIST_ITEM_SELECTED(XRCID("ID_INPUTLIST"), ApplicationFrame::OnInputListSelected)
    EVT_BUTTON(XRCID("ID_ABOUT_TAB"), ApplicationFrame::OnAboutTab)
    EVT_BUTTON(XRCID("ID_HELP_TAB"), ApplicationFrame::OnHelpTab)
    EVT_BUTTON(XRCID("ID_PRESET_TAB"), ApplicationFrame::OnPresetTab)
    EVT_BUTTON(XRCID("ID_SETUP_TAB"), ApplicationFrame::OnSetupTab)
    EVT_BUTTON(XRCID("ID_MONITOR_DONE"), ApplicationFrame::OnSetupTab)
    EVT_RADIOBUTTON(XRCID("ID_SETUP_START"), ApplicationFrame::OnSetupStart)
    EVT_RADIOBUTTON(XRCID("ID_PRESET_START"), ApplicationFrame::OnPresetStart)
    // presets
    EVT_BUTTON(XRCID("ID_ADDPRESET"), ApplicationFrame::OnAddPreset)
    EVT_BUTTON(XRCID("ID_RESTOREPRESET"), ApplicationFrame::OnRestorePreset)
    EVT_BUTTON(XRCID("ID_DELETEPRESET"), ApplicationFrame::OnDeletePreset)
    EVT_RADIOBUTTON(XRCID("ID_PRESET_ALL"), ApplicationFrame::OnPresetAll)
    EVT_RADIOBUTTON(XRCID("ID_PRESET_CAMERA"), ApplicationFrame::OnPresetCamera)
    EVT_RADIOBUTTON(XRCID("ID_PRESET_WINDOW"), ApplicationFrame::OnPresetWindow)
    // sources, drag, wall and workspace
    EVT_CHECKBOX(XRCID("ID_FRAMERATE"), ApplicationFrame::OnFrameRate)
    EVT_LIST_BEGIN_DRAG(XRCID("ID_INPUTLIST"), ApplicationFrame::OnInputListBeginDrag)
    EVT_IDLE(ApplicationFrame::OnIdle)
    EVT_BUTTON(XRCID("ID_SETUP_ADD"), ApplicationFrame::OnSetupAdd)
    EVT_BUTTON(XRCID("ID_SETUP_APPLY"), ApplicationFrame::OnSetupApply)
    EVT_BUTTON(XRCID("ID_SETUP_CLEAR"), ApplicationFrame::OnSetupClear)
    EVT_CHOICE(XRCID("ID_SETUP_TYPE"), ApplicationFrame::OnSetupType)
    EVT_BUTTON(XRCID("ID_SETUP_FILE"), ApplicationFrame::OnSetupFile)
    EVT_CHOICE(XRCID("ID_SETUP_LAYOUT"), ApplicationFrame::OnSetupLayout)
    EVT_BUTTON(XRCID("ID_SETUP_REMOVE"), ApplicationFrame::OnSetupRemove)
    EVT_BUTTON(XRCID("ID_SETUP_MONITORS"), ApplicationFrame::OnSetupMonitors)
    EVT_BUTTON(XRCID("ID_MONITOR_APPLY"), ApplicationFrame::OnMonitorApply)
    EVT_LIST_ITEM_SELECTED(XRCID("ID_MONITOR_LIST"), ApplicationFrame::OnMonitorList)
    // licence, workspace clearing, mode, help
    EVT_BUTTON(XRCID("ID_LICENSE"), ApplicationFrame::OnLicense)
    EVT_BUTTON(XRCID("ID_SETUP_CLEARWORKSPACE"), ApplicationFrame::OnSetupClearWorkspace)
    EVT_CHOICE(XRCID("ID_SETUP_MODE"), ApplicationFrame::OnSetupMode)
    EVT_BUTTON(XRCID("ID_HELP"), ApplicationFrame::OnHelp)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

constexpr int kFixedWidth = 900;
constexpr int kFixedHeight = 750;

} // namespace

ApplicationFrame::ApplicationFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style | wxSTAY_ON_TOP)
{
    wxIcon icon;
    if (wxFileExists("ostrel.ico") && icon.LoadFile("ostrel.ico", wxBITMAP_TYPE_ICO))
        SetIcon(icon);
}

ApplicationFrame::~ApplicationFrame()
{
    // Nothing may reach the main window's controls once it is gone.
    g_appFrame = nullptr;
}

void ApplicationFrame::ShowPage(wxPanel* page)
{
    for (wxPanel* p : {g_setupPanel, g_presetPanel, g_aboutPanel, g_helpPanel, g_monitorPanel}) {
        if (p && p != page)
            p->Hide();
    }
    if (page)
        page->Show();
}

void ApplicationFrame::OnSetupTab(wxCommandEvent&)
{
    ShowPage(g_setupPanel);
}

void ApplicationFrame::OnPresetTab(wxCommandEvent&)
{
    ShowPage(g_presetPanel);
    FillPresetList();
}

void ApplicationFrame::OnAboutTab(wxCommandEvent&)
{
    ShowPage(g_aboutPanel);
}

void ApplicationFrame::OnHelpTab(wxCommandEvent&)
{
    ShowPage(g_helpPanel);
}

void ApplicationFrame::OnSetupStart(wxCommandEvent&)
{
    if (auto* other = FindControl<wxRadioButton>("ID_PRESET_START"))
        other->SetValue(false);
}

void ApplicationFrame::OnPresetStart(wxCommandEvent&)
{
    if (auto* other = FindControl<wxRadioButton>("ID_SETUP_START"))
        other->SetValue(false);
}

void ApplicationFrame::OnExitCommand(wxCommandEvent&)
{
    Close(true);
}

void ApplicationFrame::OnIdle(wxIdleEvent&)
{
    CancelDragOnIdle();
    KeepFixedSize();
}

void ApplicationFrame::KeepFixedSize()
{
    const wxSize size = GetSize();
    if (size.x > kFixedWidth && size.y > kFixedHeight) {
        SetSize(kFixedWidth, kFixedHeight);
        wxMilliSleep(500);
        SetBackgroundColour(wxColour(192, 192, 192));
        Refresh(true);
    } else if (size.x >= kFixedWidth && size.y >= kFixedHeight) {
        // Slightly larger in one direction only: left alone.
    } else {
        const wxSize screen = wxGetDisplaySize();
        if (screen.x > kFixedWidth && screen.y > kFixedHeight)
            SetSize(kFixedWidth, kFixedHeight);
    }
}

void ApplicationFrame::OnClose(wxCloseEvent&)
{
    CloseAllLayoutWindows();
    CloseWorkspacePanels();

    delete g_sourceTable;
    g_sourceTable = nullptr;

    auto* setupStart = FindControl<wxRadioButton>("ID_SETUP_START");
    auto* mode = FindControl<wxChoice>("ID_SETUP_MODE");
    PxwSettings().Write(setupStart && setupStart->GetValue() ? 0 : 1, CurrentArrangement(),
                        CurrentMonitorWidth(), CurrentMonitorHeight(),
                        mode ? mode->GetSelection() : 0);
    Destroy();
}
