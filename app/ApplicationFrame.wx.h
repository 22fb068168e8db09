#pragma once

#include <wx/wx.h>
#include <wx/listctrl.h>

// The main window: a fixed-size frame that holds every panel loaded at
// start-up and routes every command of its controls through one static event
// table. Handlers are defined in the folder of the subsystem they belong to.
class ApplicationFrame : public wxFrame {
public:
    ApplicationFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style);
    ~ApplicationFrame() override;

    // Hides the four other page panels and shows `page`.
    void ShowPage(wxPanel* page);

    // Shell (app/)
    void OnExitCommand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnSetupTab(wxCommandEvent& event);
    void OnPresetTab(wxCommandEvent& event);
    void OnAboutTab(wxCommandEvent& event);
    void OnHelpTab(wxCommandEvent& event);
    void OnSetupStart(wxCommandEvent& event);
    void OnPresetStart(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnLicense(wxCommandEvent& event);

    // Sources (sources/)
    void OnInputListSelected(wxListEvent& event);
    void OnSetupType(wxCommandEvent& event);
    void OnSetupFile(wxCommandEvent& event);
    void OnSetupApply(wxCommandEvent& event);
    void OnSetupRemove(wxCommandEvent& event);
    void OnFrameRate(wxCommandEvent& event);

    // Wall and workspace (wall/, workspace/)
    void OnSetupMonitors(wxCommandEvent& event);
    void OnMonitorApply(wxCommandEvent& event);
    void OnMonitorList(wxListEvent& event);
    void OnSetupMode(wxCommandEvent& event);
    void OnSetupLayout(wxCommandEvent& event);
    void OnSetupClearWorkspace(wxCommandEvent& event);
    void OnSetupAdd(wxCommandEvent& event);
    void OnSetupClear(wxCommandEvent& event);
    void OnInputListBeginDrag(wxListEvent& event);

    // Presets (presets/)
    void OnAddPreset(wxCommandEvent& event);
    void OnRestorePreset(wxCommandEvent& event);
    void OnDeletePreset(wxCommandEvent& event);
    void OnPresetAll(wxCommandEvent& event);
    void OnPresetCamera(wxCommandEvent& event);
    void OnPresetWindow(wxCommandEvent& event);

private:
    void KeepFixedSize();
    wxDECLARE_EVENT_TABLE();
};
