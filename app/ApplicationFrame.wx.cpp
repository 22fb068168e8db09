#include "app/ApplicationFrame.wx.h"

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "app/Settings.wx.h"
#include "app/SettingsDefaults.h"
#include "bus/Bus.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetList.wx.h"
#include "sequences/TourPlayer.wx.h"
#include "sources/SourceTable.h"
#include "wall/WallStartup.wx.h"
#include "workspace/DragDrop.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutWindows.wx.h"
#include "workspace/Workspace.wx.h"

#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>

// clang-format off
wxBEGIN_EVENT_TABLE(ApplicationFrame, wxFrame)
    // shell
    EVT_MENU(wxID_EXIT, ApplicationFrame::OnExitCommand)
    EVT_CLOSE(ApplicationFrame::OnClose)
    // setup page and tabs
    EVT_LIST_ITEM_SELECTED(XRCID(control::kInputList), ApplicationFrame::OnInputListSelected)
    EVT_BUTTON(XRCID(control::kAboutTab), ApplicationFrame::OnAboutTab)
    EVT_BUTTON(XRCID(control::kHelpTab), ApplicationFrame::OnHelpTab)
    EVT_BUTTON(XRCID(control::kPresetTab), ApplicationFrame::OnPresetTab)
    EVT_BUTTON(XRCID(control::kSetupTab), ApplicationFrame::OnSetupTab)
    EVT_BUTTON(XRCID(control::kMonitorDone), ApplicationFrame::OnSetupTab)
    EVT_RADIOBUTTON(XRCID(control::kSetupStart), ApplicationFrame::OnSetupStart)
    EVT_RADIOBUTTON(XRCID(control::kPresetStart), ApplicationFrame::OnPresetStart)
    // presets
    EVT_BUTTON(XRCID(control::kAddPreset), ApplicationFrame::OnAddPreset)
    EVT_BUTTON(XRCID(control::kRestorePreset), ApplicationFrame::OnRestorePreset)
    EVT_BUTTON(XRCID(control::kDeletePreset), ApplicationFrame::OnDeletePreset)
    EVT_RADIOBUTTON(XRCID(control::kPresetAll), ApplicationFrame::OnPresetAll)
    EVT_RADIOBUTTON(XRCID(control::kPresetCamera), ApplicationFrame::OnPresetCamera)
    EVT_RADIOBUTTON(XRCID(control::kPresetWindow), ApplicationFrame::OnPresetWindow)
    // sources, drag, wall and workspace
    EVT_CHECKBOX(XRCID(control::kFrameRate), ApplicationFrame::OnFrameRate)
    EVT_LIST_BEGIN_DRAG(XRCID(control::kInputList), ApplicationFrame::OnInputListBeginDrag)
    EVT_IDLE(ApplicationFrame::OnIdle)
    EVT_BUTTON(XRCID(control::kSetupAdd), ApplicationFrame::OnSetupAdd)
    EVT_BUTTON(XRCID(control::kSetupApply), ApplicationFrame::OnSetupApply)
    EVT_BUTTON(XRCID(control::kSetupClear), ApplicationFrame::OnSetupClear)
    EVT_CHOICE(XRCID(control::kSetupType), ApplicationFrame::OnSetupType)
    EVT_BUTTON(XRCID(control::kSetupFile), ApplicationFrame::OnSetupFile)
    EVT_CHOICE(XRCID(control::kSetupLayout), ApplicationFrame::OnSetupLayout)
    EVT_BUTTON(XRCID(control::kSetupRemove), ApplicationFrame::OnSetupRemove)
    EVT_BUTTON(XRCID(control::kSetupMonitors), ApplicationFrame::OnSetupMonitors)
    EVT_BUTTON(XRCID(control::kMonitorApply), ApplicationFrame::OnMonitorApply)
    EVT_LIST_ITEM_SELECTED(XRCID(control::kMonitorList), ApplicationFrame::OnMonitorList)
    // licence, workspace clearing, mode, help
    EVT_BUTTON(XRCID(control::kLicense), ApplicationFrame::OnLicense)
    EVT_BUTTON(XRCID(control::kSetupClearWorkspace), ApplicationFrame::OnSetupClearWorkspace)
    EVT_CHOICE(XRCID(control::kSetupMode), ApplicationFrame::OnSetupMode)
    EVT_BUTTON(XRCID(control::kHelp), ApplicationFrame::OnHelp)
    // sequences and tours
    EVT_BUTTON(XRCID(control::kSequenceTab), ApplicationFrame::OnSequenceTab)
    EVT_RADIOBUTTON(XRCID(control::kSequenceKindCameras), ApplicationFrame::OnSequenceKind)
    EVT_RADIOBUTTON(XRCID(control::kSequenceKindTours), ApplicationFrame::OnSequenceKind)
    EVT_LIST_ITEM_SELECTED(XRCID(control::kSequenceList), ApplicationFrame::OnSequenceListSelected)
    EVT_LIST_BEGIN_DRAG(XRCID(control::kSequenceList), ApplicationFrame::OnSequenceListBeginDrag)
    EVT_LIST_ITEM_SELECTED(XRCID(control::kSequenceSteps), ApplicationFrame::OnSequenceStepSelected)
    EVT_BUTTON(XRCID(control::kSequenceAddStep), ApplicationFrame::OnSequenceAddStep)
    EVT_BUTTON(XRCID(control::kSequenceRemoveStep), ApplicationFrame::OnSequenceRemoveStep)
    EVT_BUTTON(XRCID(control::kSequenceSetStep), ApplicationFrame::OnSequenceSetStep)
    EVT_BUTTON(XRCID(control::kSequenceStepUp), ApplicationFrame::OnSequenceStepUp)
    EVT_BUTTON(XRCID(control::kSequenceStepDown), ApplicationFrame::OnSequenceStepDown)
    EVT_BUTTON(XRCID(control::kSequenceSave), ApplicationFrame::OnSequenceSave)
    EVT_BUTTON(XRCID(control::kSequenceDelete), ApplicationFrame::OnSequenceDelete)
    EVT_BUTTON(XRCID(control::kTourStart), ApplicationFrame::OnTourStart)
    EVT_BUTTON(XRCID(control::kTourStop), ApplicationFrame::OnTourStop)
    // message bus
    EVT_BUTTON(XRCID(control::kMonitorBus), ApplicationFrame::OnMonitorBus)
    EVT_BUTTON(XRCID(control::kMonitorWall), ApplicationFrame::OnMonitorWall)
    EVT_BUTTON(XRCID(control::kBusApply), ApplicationFrame::OnBusApply)
    EVT_BUTTON(XRCID(control::kBusDone), ApplicationFrame::OnBusDone)
    EVT_BUTTON(XRCID(control::kBusCaBrowse), ApplicationFrame::OnBusCaBrowse)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{

    constexpr int kFixedWidth = 900;
    constexpr int kFixedHeight = 750;

} // namespace

wxSize ApplicationFrame::FixedClientSize()
{
    return wxSize(kFixedWidth, kFixedHeight);
}

ApplicationFrame::ApplicationFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style | wxSTAY_ON_TOP)
{
    // Drags are cancelled and the size kept from the idle handler.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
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
    for (wxPanel* p : {g_setupPanel, g_presetPanel, g_aboutPanel, g_helpPanel, g_monitorPanel,
                       g_sequencePanel, g_busPanel}) {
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
    FillTourChoice();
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
    if (auto* other = FindControl<wxRadioButton>(control::kPresetStart))
        other->SetValue(false);
}

void ApplicationFrame::OnPresetStart(wxCommandEvent&)
{
    if (auto* other = FindControl<wxRadioButton>(control::kSetupStart))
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

void ApplicationFrame::CentreWholeWindowOn(const wxRect& area)
{
    SetClientSize(FixedClientSize());
    // The frame the window manager announced for this window: a caption and
    // borders of any size.
    const DecorSize& frame = m_decorSize;
    const wxSize outer =
        FixedClientSize() + wxSize(frame.left + frame.right, frame.top + frame.bottom);
    // Once mapped, a move is a fresh request to the window manager, which
    // may have ignored where the window first asked to be.
    gtk_window_move(GTK_WINDOW(GetHandle()), area.x + (area.width - outer.x) / 2,
                    area.y + (area.height - outer.y) / 2);
}

void ApplicationFrame::KeepFixedSize()
{
    // The fixed size is the client area's: it holds the pages, whatever
    // frame the window manager puts around it.
    const wxSize size = GetClientSize();
    if (size.x > kFixedWidth && size.y > kFixedHeight) {
        SetClientSize(kFixedWidth, kFixedHeight);
        wxMilliSleep(500);
        SetBackgroundColour(wxColour(192, 192, 192));
        Refresh(true);
    } else if (size.x >= kFixedWidth && size.y >= kFixedHeight) {
        // Slightly larger in one direction only: left alone.
    } else {
        const wxSize screen = wxGetDisplaySize();
        if (screen.x > kFixedWidth && screen.y > kFixedHeight)
            SetClientSize(kFixedWidth, kFixedHeight);
    }
}

void ApplicationFrame::OnClose(wxCloseEvent&)
{
    // First: the bus says the console goes offline while the wall still
    // shows what it showed, and nothing from it acts on windows closing.
    StopBus();
    StopTour("the program closes");
    CloseAllLayoutWindows();
    CloseWorkspacePanels();

    delete g_sourceTable;
    g_sourceTable = nullptr;

    auto* setupStart = FindControl<wxRadioButton>(control::kSetupStart);
    auto* mode = FindControl<wxChoice>(control::kSetupMode);
    auto* recover = FindControl<wxCheckBox>(control::kRecover);
    // This order is the order of the values in a file written afresh.
    PxwSettings stored;
    stored.SetStartupMode(setupStart && setupStart->GetValue() ? 0 : 1);
    stored.SetLayout(CurrentArrangement());
    stored.SetWidth(CurrentMonitorWidth());
    stored.SetHeight(CurrentMonitorHeight());
    stored.SetPxwMode(mode ? mode->GetSelection() : 0);
    stored.SetRecoverStreams(recover ? int32_t(recover->GetValue())
                                     : settings::kRecoverStreamsDefault);
    stored.Save();
    Destroy();
}
