#pragma once

#include <wx/wx.h>
#include <wx/listctrl.h>

// The main window: a fixed-size frame that holds every panel loaded at
// start-up and routes every command of its controls through one static event
// table. Handlers are defined in the folder of the subsystem they belong to;
// each group below names its file.
class ApplicationFrame : public wxFrame {
  public:
    ApplicationFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style);
    ~ApplicationFrame() override;

    // Hides the other page panels and shows `page`.
    void ShowPage(wxPanel* page);

    // The size of the client area, which holds every panel; the window
    // manager's frame lies around it.
    static wxSize FixedClientSize();
    // Gives the client area its fixed size and centres the whole window,
    // frame included, on `area` (desktop pixels).
    void CentreWholeWindowOn(const wxRect& area);

    // Shell: app/ApplicationFrame.wx.cpp
    void OnExitCommand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnSetupTab(wxCommandEvent& event);
    void OnPresetTab(wxCommandEvent& event);
    void OnAboutTab(wxCommandEvent& event);
    void OnHelpTab(wxCommandEvent& event);
    void OnSetupStart(wxCommandEvent& event);
    void OnPresetStart(wxCommandEvent& event);
    // Help and licence: app/HelpAndLicense.wx.cpp
    void OnHelp(wxCommandEvent& event);
    void OnLicense(wxCommandEvent& event);

    // Sources: sources/SetupHandlers.wx.cpp
    void OnInputListSelected(wxListEvent& event);
    void OnSetupType(wxCommandEvent& event);
    void OnSetupFile(wxCommandEvent& event);
    void OnSetupApply(wxCommandEvent& event);
    void OnSetupRemove(wxCommandEvent& event);
    void OnFrameRate(wxCommandEvent& event);

    // Monitor page: wall/MonitorPage.wx.cpp
    void OnSetupMonitors(wxCommandEvent& event);
    void OnMonitorApply(wxCommandEvent& event);
    void OnMonitorList(wxListEvent& event);
    // Display mode: wall/ModeSwitch.wx.cpp
    void OnSetupMode(wxCommandEvent& event);
    // Workspace layout: workspace/Workspace.wx.cpp
    void OnSetupLayout(wxCommandEvent& event);
    void OnSetupClearWorkspace(wxCommandEvent& event);
    // Layout windows: workspace/LayoutWindows.wx.cpp
    void OnSetupAdd(wxCommandEvent& event);
    void OnSetupClear(wxCommandEvent& event);
    // Drag and drop: workspace/DragDrop.wx.cpp
    void OnInputListBeginDrag(wxListEvent& event);

    // Message bus page: bus/BusPage.wx.cpp
    void OnMonitorBus(wxCommandEvent& event);
    void OnMonitorWall(wxCommandEvent& event);
    void OnBusApply(wxCommandEvent& event);
    void OnBusDone(wxCommandEvent& event);
    void OnBusCaBrowse(wxCommandEvent& event);

    // Preset page: presets/PresetPage.wx.cpp (restore: presets/PresetRestore.wx.cpp)
    void OnAddPreset(wxCommandEvent& event);
    void OnRestorePreset(wxCommandEvent& event);
    void OnDeletePreset(wxCommandEvent& event);
    void OnPresetAll(wxCommandEvent& event);
    void OnPresetCamera(wxCommandEvent& event);
    void OnPresetWindow(wxCommandEvent& event);

    // Sequences and tours: sequences/SequencePage.wx.cpp (the preset page's
    // tours: sequences/TourPlayer.wx.cpp)
    void OnSequenceTab(wxCommandEvent& event);
    void OnSequenceKind(wxCommandEvent& event);
    void OnSequenceListSelected(wxListEvent& event);
    void OnSequenceListBeginDrag(wxListEvent& event);
    void OnSequenceStepSelected(wxListEvent& event);
    void OnSequenceAddStep(wxCommandEvent& event);
    void OnSequenceRemoveStep(wxCommandEvent& event);
    void OnSequenceSetStep(wxCommandEvent& event);
    void OnSequenceStepUp(wxCommandEvent& event);
    void OnSequenceStepDown(wxCommandEvent& event);
    void OnSequenceSave(wxCommandEvent& event);
    void OnSequenceDelete(wxCommandEvent& event);
    void OnTourStart(wxCommandEvent& event);
    void OnTourStop(wxCommandEvent& event);

  private:
    void KeepFixedSize();
    wxDECLARE_EVENT_TABLE();
};
