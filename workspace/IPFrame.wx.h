#pragma once

#include <wx/wx.h>

class IPPanel;

// A layout window: a borderless top-level window on the wall, filled by one
// video panel.
class IPFrame : public wxFrame {
  public:
    IPFrame(const wxString& title, const wxPoint& pos, const wxSize& size);

    // The title names the source the panel shows when it has a name
    // ("Layout Window · 3 · Gate north"); else it is the title the window
    // was made with. The window manager shows it while the window floats.
    void ShowSourceInTitle();

    int m_floating = 0;
    int m_restoreX = 0;
    int m_restoreY = 0;
    int m_restoreWidth = 0;
    int m_restoreHeight = 0;
    IPPanel* m_panel = nullptr;

  private:
    void OnClose(wxCloseEvent& event);
    void OnPanelSource(wxCommandEvent& event);

    wxString m_plainTitle;
    void OnMouse(wxMouseEvent& event);

    wxDECLARE_EVENT_TABLE();
};
