#include "workspace/IPFrame.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SourceNames.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPMenu.wx.h"
#include "workspace/ProgramKeys.wx.h"
#include "workspace/WindowLook.wx.h"

// clang-format off
wxBEGIN_EVENT_TABLE(IPFrame, wxFrame)
    EVT_CLOSE(IPFrame::OnClose)
    EVT_MOUSE_EVENTS(IPFrame::OnMouse)
wxEND_EVENT_TABLE()
    // clang-format on

    IPFrame::IPFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxFRAME_NO_TASKBAR), m_plainTitle(title)
{
    // The toolkit gives a frame without wxNO_BORDER a thin border; a docked
    // layout window has none.
    SetDockedLook(*this);
    PlaceWindow(*this, wxRect(pos, size));
    SetIcon(wxIcon(WorkingPath("ostrel.ico"), wxBITMAP_TYPE_ICO));
    SetBackgroundColour(wxColour(0, 0, 0));
    m_panel = new IPPanel(this, wxID_ANY, wxPoint(0, 0), GetSize());
    m_floating = 0;
    Bind(EVT_PANEL_SOURCE, &IPFrame::OnPanelSource, this);
    InstallProgramKeys(*this);

    // A window manager may place a new window by its own rules, and before
    // the first show the toolkit may take a provisional geometry for the
    // window's own; once shown, ask for the rectangle it was given again.
    Bind(wxEVT_SHOW, [this, placed = false, rect = wxRect(pos, size)](wxShowEvent& event) mutable {
        event.Skip();
        if (!event.IsShown() || placed)
            return;
        placed = true;
        PlaceWindow(*this, rect);
    });
}

void IPFrame::ShowSourceInTitle()
{
    const int source = m_panel ? m_panel->m_sourceIndex : -1;
    const std::string name = SourceName(source);
    const wxString title =
        name.empty()
            ? m_plainTitle
            : m_plainTitle + wxString::FromUTF8(" \xC2\xB7 " + SourceListLabel(source, name));
    if (GetTitle() != title)
        SetTitle(title);
}

void IPFrame::OnPanelSource(wxCommandEvent&)
{
    ShowSourceInTitle();
}

void IPFrame::OnClose(wxCloseEvent&)
{
    if (m_panel)
        m_panel->Close(false);
    m_panel = nullptr;
    g_frames.remove(this);
    Destroy();
}

wxRect IPFrame::WallRect() const
{
    return m_fullScreen ? m_fullScreen->outer : wxRect(GetPosition(), GetSize());
}

void IPFrame::ShowContextMenu()
{
    IPMenu menu(this);
    menu.Fill();
    PopupMenu(&menu);
}

void IPFrame::OnMouse(wxMouseEvent& event)
{
    if (event.RightDown())
        ShowContextMenu();
    // A double click shows the window's source over its whole monitor, and
    // the next one brings the wall back.
    if (event.LeftDClick())
        ToggleFullScreen(*this);
    if (g_appFrame)
        SetCursor(g_appFrame->GetCursor());
}
