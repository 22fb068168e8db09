#include "app/OstrelApp.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "app/Settings.wx.h"
#include "app/SingleInstance.wx.h"
#include "app/TerminationSignals.wx.h"
#include "base/AllocatorTuning.h"
#include "base/EventLog.h"
#include "bus/Bus.wx.h"
#include "bus/NodeStatus.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/StreamHosts.wx.h"
#include "playback/panel/TileWatch.wx.h"
#include "playback/worker/TeardownQueue.h"
#include "playback/gst/glib/DebugLog.gst.h"
#include "presets/PresetList.wx.h"
#include "sequences/TourPlayer.wx.h"
#include "sources/SetupPanel.wx.h"
#include "sources/SourceCredentials.h"
#include "sources/SourceTable.h"
#include "wall/ConnectedWall.h"
#include "wall/ScreenMonitors.wx.h"
#include "wall/WallStartup.wx.h"
#include "workspace/DragDrop.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/ProgramKeys.wx.h"

#include <gst/gst.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(OstrelApp);

void PrepareProcess(int* argc, char*** argv)
{
    TuneAllocatorForStreamThreads();
    setenv("GDK_BACKEND", "x11", 1);
    // Before gst_init, so that GStreamer's debug output goes through the
    // program's writer from its first line on, and never through its own.
    gstx::InstallDebugLog();
    gst_init(argc, argv);
}

namespace {

const wxColour kPageColour(135, 135, 135);
// The close of the program waits this long at most for the playbacks to end:
// each ends on a thread of its own, an RTSP camera that holds its stream's
// end loses its connection after gstx::kRtspStopPatience, and the whole close
// stays within a second whatever the cameras do.
// What the stream hosts still ending get at the close before they are
// killed: a camera that answers gets its TEARDOWN within it.
constexpr std::chrono::milliseconds kHostsAtExit{300};
constexpr std::chrono::milliseconds kTeardownAtExit{600};
const wxColour kFrameColour(192, 192, 192);

wxPanel* LoadPlacedPanel(const char* name, const wxPoint* position)
{
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(g_appFrame, name);
    if (panel && position)
        panel->Move(*position);
    return panel;
}

void LoadMainWindowPanels()
{
    const wxPoint page(0, 100);
    const wxPoint main(209, 100);
    const wxPoint layout(209, 653), top(268, 140), left(267, 200), right(834, 200),
        bottom(268, 600);
    g_titlePanel = LoadPlacedPanel("TitlePanel", nullptr);
    g_mainPanel = LoadPlacedPanel("MainPanel", &main);
    g_setupPanel = LoadPlacedPanel("SetupPanel", &page);
    g_presetPanel = LoadPlacedPanel("PresetPanel", &page);
    g_aboutPanel = LoadPlacedPanel("AboutPanel", &page);
    g_helpPanel = LoadPlacedPanel("HelpPanel", &page);
    g_monitorPanel = LoadPlacedPanel("MonitorPanel", &page);
    g_sequencePanel = LoadPlacedPanel("SequencePanel", &page);
    g_busPanel = LoadPlacedPanel("BusPanel", &page);
    g_layoutPanel = LoadPlacedPanel("LayoutPanel", &layout);
    g_workspaceTop = LoadPlacedPanel("WorkspaceTop", &top);
    g_workspaceLeft = LoadPlacedPanel("WorkspaceLeft", &left);
    g_workspaceRight = LoadPlacedPanel("WorkspaceRight", &right);
    g_workspaceBottom = LoadPlacedPanel("WorkspaceBottom", &bottom);
    g_topPanel = LoadPlacedPanel("TopPanel", &main);
}

void CreateWorkspace()
{
    g_workspace = new wxPanel(g_appFrame, wxID_ANY, wxPoint(299, 200), wxSize(536, 400));
    g_workspace->SetBackgroundColour(*wxBLACK);
    g_workspace->Raise();
    g_workspace->Show();
    g_workspace->Refresh(true);

    auto* first = new IPPanel(g_workspace, wxID_ANY, wxPoint(0, 0), g_workspace->GetSize());
    g_panels.push_back(first);
    first->Raise();
    first->Show();
    first->Refresh(true);
}

void SetHoverBitmaps()
{
    static const struct {
        const char* button;
        const char* file;
    } hovers[] = {
        {control::kSetupAdd, "add_hover.png"},
        {control::kSetupClear, "clear_hover.png"},
        {control::kSetupMonitors, "monitor_hover.png"},
        {control::kSetupTab, "setup_hover.png"},
        {control::kPresetTab, "preset_hover.png"},
        {control::kAboutTab, "about_hover.png"},
        {control::kHelpTab, "help_hover.png"},
        {control::kSequenceTab, "sequence_hover.png"},
        {control::kSetupClearWorkspace, "clearmon_hover.png"},
    };
    for (const auto& hover : hovers) {
        wxBitmap bitmap(WorkingPath(hover.file), wxBITMAP_TYPE_PNG);
        auto* button = FindControl<wxBitmapButton>(hover.button);
        if (button && bitmap.IsOk()) {
            button->SetBitmapHover(bitmap);
            button->Refresh();
        }
    }
}

void ShowFirstPage(const PxwSettings& stored)
{
    auto* setupStart = FindControl<wxRadioButton>(control::kSetupStart);
    auto* presetStart = FindControl<wxRadioButton>(control::kPresetStart);
    if (stored.StartupMode() != 0) {
        if (setupStart)
            setupStart->SetValue(false);
        if (presetStart)
            presetStart->SetValue(true);
        FillPresetList();
        g_presetPanel->Show();
        g_setupPanel->Hide();
    } else {
        if (setupStart)
            setupStart->SetValue(true);
        if (presetStart)
            presetStart->SetValue(false);
        g_presetPanel->Hide();
    }
}

void ApplyStoredMode(const PxwSettings& stored)
{
    int32_t mode = stored.PxwMode();
    auto* choice = FindControl<wxChoice>(control::kSetupMode);
    // A hand-edited value that names no entry falls back to the first mode,
    // so the choice and the mode in force always agree.
    if (choice && (mode < 0 || static_cast<unsigned>(mode) >= choice->GetCount()))
        mode = 0;
    if (choice && choice->GetCount() > 0)
        choice->SetSelection(mode);
    g_pxwMode = mode;
}

void ApplyStoredRecovery(const PxwSettings& stored)
{
    if (auto* box = FindControl<wxCheckBox>(control::kRecover))
        box->SetValue(stored.RecoverStreams() != 0);
}

// The toolkit shows a new window once the window manager has said how large
// its frame will be, and keeps the outer size it was asked for by shrinking
// the client area. The pages need the whole fixed client area, so it is given
// back here, and the window is centred again as a fresh request to a window
// manager that may have ignored where it first asked to be: on the primary
// monitor, not across all of them.
void FitAndCentreOnceShown(ApplicationFrame* window)
{
    window->Bind(wxEVT_SHOW, [window, done = false](wxShowEvent& event) mutable {
        event.Skip();
        if (!event.IsShown() || done)
            return;
        done = true;
        const wxSize screen = wxGetDisplaySize();
        wxRect area(0, 0, screen.x, screen.y);
        if (const std::optional<ScreenMonitor> primary = PrimaryMonitor(ScreenMonitors()))
            area = wxRect(primary->x, primary->y, primary->width, primary->height);
        window->CentreWholeWindowOn(area);
    });
}

void SelectFirstEntry(const char* name)
{
    auto* choice = FindControl<wxChoice>(name);
    if (choice && choice->GetCount() > 0)
        choice->SetSelection(0);
}

} // namespace

bool OstrelApp::OnInit()
{
    EndOnTerminationSignals(*this);
    // The first tile's host is warm by the time anything plays.
    StartStreamHosts();
    // After every batch of events the toolkit walks every window for idle
    // and update-UI handling. With a wall of tiles that is hundreds of
    // windows, dozens of times a second, for two handlers: only the windows
    // that ask for idle events get them, and no window here uses update-UI
    // events.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    wxXmlResource::Get()->InitAllHandlers();
    wxInitAllImageHandlers();
    wxXmlResource::Get()->Load("PXWDemo_wdr.xrc");

    auto* splash =
        new wxFrame(nullptr, wxID_ANY, "Ostrel", wxPoint(20, 20), wxSize(400, 290), wxSTAY_ON_TOP);
    wxPanel* splashPanel = wxXmlResource::Get()->LoadPanel(splash, "SplashPanel");

    g_appFrame = new ApplicationFrame(nullptr, wxID_ANY, "Ostrel PXW Manager", wxPoint(20, 20),
                                      wxSize(900, 750),
                                      wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                                          wxRAISED_BORDER | wxCLIP_CHILDREN);
    LoadMainWindowPanels();
    SetPanelMouseHandler(&HandlePanelMouse);
    SetTileCoverFinder(&DescribeFullScreenCover);
    InstallProgramKeys(*g_appFrame);
    CreateWorkspace();
    for (wxPanel* page : {g_setupPanel, g_monitorPanel, g_presetPanel, g_aboutPanel, g_helpPanel,
                          g_sequencePanel, g_busPanel})
        if (page)
            page->SetBackgroundColour(kPageColour);
    SetHoverBitmaps();

    g_setupPanel->Show();
    for (wxPanel* page :
         {g_presetPanel, g_monitorPanel, g_aboutPanel, g_helpPanel, g_sequencePanel, g_busPanel})
        if (page)
            page->Hide();
    g_appFrame->SetBackgroundColour(kFrameColour);
    g_appFrame->Refresh(true);

    PxwSettings stored;
    // A wall node's monitors belong to the wall: it shows no operator
    // window, and what it plays comes over the bus, not from its files.
    const BusSettings bus = stored.Bus();
    const bool wallNode = StartsAsWallNode(bus);
    ShowFirstPage(stored);
    FillTourChoice();
    ApplyStoredMode(stored);
    ApplyStoredRecovery(stored);

    g_sourceTable = new SourceTable;
    // The credentials' store is found again, in this application's
    // environment, when a source first needs it.
    ResetProgramCredentials();
    CreateSourceIcons();
    FillInputList();
    if (!wallNode) {
        LoadSourcesFile();
        LoadSourceNamesFile();
    }
    FillSourceTypeChoice();

    SelectFirstEntry(control::kSetupLayout);
    SelectFirstEntry(control::kSetupMonitor);
    ApplyStartupArrangement(stored.Layout(), stored.Width(), stored.Height());
    FillMonitorChoice();

    if (splashPanel)
        splashPanel->Destroy();
    splash->Destroy();

    if (wallNode) {
        WriteProgramLog("starting as a wall node: no operator window, the sources come over the "
                        "bus");
        OpenNodeStatusWindow(bus);
    } else {
        if (bus.role == WallRole::Node)
            WriteProgramLog("the role is node, but without a bus to reach: starting as a console");
        g_appFrame->Centre(wxBOTH);
        FitAndCentreOnceShown(g_appFrame);
        g_appFrame->Show();
    }
    ServeShowRequests();
    // Last: everything the bus reports and acts on stands by now.
    StartBus(bus);
    return true;
}

int OstrelApp::OnExit()
{
    StopBus();
    StopServingShowRequests();
    RestoreTerminationSignals();
    // Every panel asked its stream host to end as it closed; what has not
    // ended by now is killed, so no host outlives the console.
    if (const size_t killed = EndStreamHosts(kHostsAtExit))
        WriteProgramLog(std::to_string(killed) + " stream host(s) killed at the close");
    // The panels handed their playbacks to the teardown queue as they
    // closed. Give those a moment to let go of their cameras, but never hold
    // the exit for a pipeline that does not stop: main() then ends the
    // process without running anything of GStreamer's (the settings were
    // written when the main window closed).
    for (const std::string& what : PlaybackTeardown().WaitUntilDone(kTeardownAtExit))
        WriteProgramLog("leaving without ending " + what);
    return 0;
}
