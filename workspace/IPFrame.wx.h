#pragma once

#include <wx/wx.h>

#include <optional>

#include "playback/media/Media.h"

class IPPanel;

// Where a layout window stood on the wall while it shows its source over the
// whole monitor (workspace/FullScreen.wx.h), given back when that ends.
struct WallPlace {
    // The monitor's rectangle it covers.
    wxRect area;
    // Its outer rectangle on the wall, frame included, and its client area
    // (a floating window's frame comes back around it).
    wxRect outer;
    wxSize client;
    bool maximised = false;
    // The stream its tile played there.
    std::optional<media::StreamKind> stream;
    // Tells a placement still waiting for the window manager from a later one.
    unsigned serial = 0;
};

// A layout window: a borderless top-level window on the wall, filled by one
// video panel.
class IPFrame : public wxFrame {
  public:
    IPFrame(const wxString& title, const wxPoint& pos, const wxSize& size);

    // The title names the source the panel shows when it has a name
    // ("Layout Window · 3 · Gate north"); else it is the title the window
    // was made with. The window manager shows it while the window floats.
    void ShowSourceInTitle();
    // The window's outer rectangle on the wall: where it stands, or, while
    // it is shown full screen, where it stood before and will stand again.
    wxRect WallRect() const;
    // Pops the context menu up at the pointer and runs the chosen command.
    void ShowContextMenu();

    int m_floating = 0;
    int m_restoreX = 0;
    int m_restoreY = 0;
    int m_restoreWidth = 0;
    int m_restoreHeight = 0;
    IPPanel* m_panel = nullptr;
    // Set while the window is shown full screen.
    std::optional<WallPlace> m_fullScreen;

  private:
    void OnClose(wxCloseEvent& event);
    void OnPanelSource(wxCommandEvent& event);

    wxString m_plainTitle;
    void OnMouse(wxMouseEvent& event);

    wxDECLARE_EVENT_TABLE();
};
