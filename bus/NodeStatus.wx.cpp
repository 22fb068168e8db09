#include "bus/NodeStatus.wx.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "bus/Bus.wx.h"

namespace {

constexpr int kRefreshMs = 1000;

class NodeStatusWindow : public wxFrame {
  public:
    NodeStatusWindow(wxWindow* owner, const BusSettings& settings)
        : wxFrame(owner, wxID_ANY, "PXW node " + wxString::FromUTF8(settings.node),
                  wxDefaultPosition, wxSize(360, 96),
                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxFRAME_NO_TASKBAR),
          m_title("Node " + settings.node + " of the wall " + settings.wall)
    {
        m_text = new wxStaticText(this, wxID_ANY, "", wxPoint(8, 8), wxSize(344, 80),
                                  wxST_NO_AUTORESIZE);
        m_timer.SetOwner(this);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { ShowState(); }, m_timer.GetId());
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {
            // The node is the program: closing its window closes it.
            if (g_appFrame)
                g_appFrame->Close();
        });
        m_timer.Start(kRefreshMs);
        ShowState();
        // Out of the way of the wall: the lower right corner of the screen.
        const wxRect area = wxDisplay(0u).GetClientArea();
        Move(area.GetRight() - GetSize().x - 8, area.GetBottom() - GetSize().y - 8);
    }

  private:
    void ShowState()
    {
        const std::string bus = BusStateText();
        const size_t windows = g_frames.size();
        const wxString text = wxString::FromUTF8(
            m_title + "\n" + (bus.empty() ? "Bus: off" : bus) + "\n" + std::to_string(windows) +
            (windows == 1 ? " window" : " windows") + " on the wall");
        if (m_text->GetLabel() != text)
            m_text->SetLabel(text);
    }

    std::string m_title;
    wxStaticText* m_text = nullptr;
    wxTimer m_timer;
};

} // namespace

bool StartsAsWallNode(const BusSettings& settings)
{
    return settings.role == WallRole::Node && settings.On() && CheckBusSettings(settings).empty();
}

void OpenNodeStatusWindow(const BusSettings& settings)
{
    auto* window = new NodeStatusWindow(g_appFrame, NormalisedBusSettings(settings));
    window->Show();
}
