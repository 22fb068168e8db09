#pragma once

#include <wx/menu.h>

class IPFrame;

// Item ids of a layout window's context menu. Id 4 is not used.
enum IPMenuId : int {
    MenuFloatDock = 0, // "Float" while docked, "Dock" while floating
    MenuUndo = 1,      // floating only
    MenuStop = 2,
    MenuFullScreen = 3,  // ticked while the window is shown over its monitor
    MenuSourceFirst = 5, // "Source N" is MenuSourceFirst + N
    // While the window plays a sequence, after the 64 source items.
    MenuSequencePause = 120, // "Pause sequence", or "Resume sequence" while paused
    MenuSequenceNext = 121,  // "Next step"
};

// Runs command `id` of the context menu on `window`, as choosing it from the
// menu does; a command the menu would not offer now (Undo of a docked
// window, Float or Dock while full screen) does nothing.
void RunWindowCommand(IPFrame& window, int id);

// The "Sources" submenu; its commands are handled by the IPMenu above it.
class IPSourceMenu : public wxMenu {
  public:
    explicit IPSourceMenu(IPFrame* owner);

    IPFrame* m_owner;
};

// The context menu of a layout window, built for one popup.
class IPMenu : public wxMenu {
  public:
    explicit IPMenu(IPFrame* owner);
    ~IPMenu() override;

    // Appends the items for the owner's current state: "Float" and "Stop",
    // or "Dock", "Undo" and "Stop"; "Full screen"; "Pause sequence" (or
    // "Resume sequence") and "Next step" while the window plays a sequence; a
    // separator; "Sources" with the 64 source items ("Source 2", or "2 · Gate
    // north" for a named source), those of free rows disabled. Float, Dock and
    // Undo are disabled while the window is shown full screen. Items with a
    // key show it.
    void Fill();

    IPSourceMenu* m_sourceMenu;
    IPFrame* m_owner;

  private:
    void OnMenu(wxCommandEvent& event);

    // Until "Sources" is appended the submenu belongs to this object.
    bool m_sourceMenuAttached = false;

    wxDECLARE_EVENT_TABLE();
};
