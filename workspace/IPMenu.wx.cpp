#include "workspace/IPMenu.wx.h"

#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"
#include "workspace/FloatDock.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/ProgramKeys.h"
#include "workspace/WallArea.wx.h"

namespace {

// A menu item's text shows an '&' of a name as it is, not as the mark of a
// shortcut key.
wxString MenuText(const std::string& label)
{
    wxString text = wxString::FromUTF8(label);
    text.Replace("&", "&&");
    return text;
}

} // namespace

wxBEGIN_EVENT_TABLE(IPMenu, wxMenu) EVT_MENU(wxID_ANY, IPMenu::OnMenu) wxEND_EVENT_TABLE()

    IPSourceMenu::IPSourceMenu(IPFrame* owner)
    : m_owner(owner)
{
}

IPMenu::IPMenu(IPFrame* owner) : m_sourceMenu(new IPSourceMenu(owner)), m_owner(owner)
{
}

IPMenu::~IPMenu()
{
    if (!m_sourceMenuAttached)
        delete m_sourceMenu;
}

namespace {

// The item's text with its key, as the menu shows it beside the item.
wxString WithKey(const char* text, ProgramKey command)
{
    const wxString key = MenuKeyText(command);
    return key.empty() ? wxString(text) : wxString(text) + "\t" + key;
}

// Whether the menu offers command `id` for the window as it is now.
bool Offered(const IPFrame& window, int id)
{
    switch (id) {
    case MenuFloatDock:
        return !IsFullScreen(window);
    case MenuUndo:
        return window.m_floating != 0 && !IsFullScreen(window);
    default:
        return true;
    }
}

} // namespace

void IPMenu::Fill()
{
    if (m_owner->m_floating == 0) {
        Append(MenuFloatDock, WithKey("Float", ProgramKey::FloatDock));
    } else {
        Append(MenuFloatDock, WithKey("Dock", ProgramKey::FloatDock));
        Append(MenuUndo, WithKey("Undo", ProgramKey::Undo));
        Enable(MenuUndo, Offered(*m_owner, MenuUndo));
    }
    Enable(MenuFloatDock, Offered(*m_owner, MenuFloatDock));
    Append(MenuStop, WithKey("Stop", ProgramKey::Stop));
    AppendCheckItem(MenuFullScreen, WithKey("Full screen", ProgramKey::FullScreen));
    Check(MenuFullScreen, IsFullScreen(*m_owner));
    if (m_owner->m_panel && m_owner->m_panel->Sequence()) {
        Append(MenuSequencePause,
               m_owner->m_panel->SequencePaused() ? "Resume sequence" : "Pause sequence");
        Append(MenuSequenceNext, "Next step");
        Enable(MenuSequenceNext, m_owner->m_panel->Sequence()->steps.size() > 1);
    }
    AppendSeparator();
    for (int n = 0; n < kSourceCount; ++n) {
        const int id = MenuSourceFirst + n;
        m_sourceMenu->Append(id, MenuText(SourceListLabel(n)));
        m_sourceMenu->Enable(id, IsUsedSource(g_sourceTable, n));
    }
    AppendSubMenu(m_sourceMenu, "Sources");
    m_sourceMenuAttached = true;
}

void IPMenu::OnMenu(wxCommandEvent& event)
{
    RunWindowCommand(*m_owner, event.GetId());
}

void RunWindowCommand(IPFrame& window, int id)
{
    if (!Offered(window, id))
        return;
    const WallArea touched = ToWallArea(window.GetRect());
    OperatorActedOnWall("a command of a wall window's menu", &touched);
    switch (id) {
    case MenuFloatDock:
        if (window.m_floating == 0)
            FloatWindow(window);
        else
            DockWindow(window);
        return;
    case MenuUndo:
        UndoFloat(window);
        return;
    case MenuStop:
        if (window.m_panel)
            window.m_panel->Stop(true);
        return;
    case MenuFullScreen:
        ToggleFullScreen(window);
        return;
    case MenuSequencePause:
        if (window.m_panel && window.m_panel->SequencePaused())
            window.m_panel->ResumeSequence();
        else if (window.m_panel)
            window.m_panel->PauseSequence();
        return;
    case MenuSequenceNext:
        if (window.m_panel)
            window.m_panel->NextSequenceStep();
        return;
    default:
        if (id >= MenuSourceFirst && IsSourceNumber(id - MenuSourceFirst) && window.m_panel)
            window.m_panel->Play(id - MenuSourceFirst);
        return;
    }
}
