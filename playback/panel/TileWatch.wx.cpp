#include "playback/panel/TileWatch.wx.h"

#include <wx/display.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/tile/TileStatus.h"
#include "playback/tile/TileVisibility.h"

namespace {

TileCoverFinder g_coverFinder = nullptr;

// The panel under the pointer, if any: its label is shown while the
// operator points at it. Finding the window under a point asks the display
// for the place of every window on the way, so it is looked for only when
// the pointer moved or the panels changed: most of the day the pointer
// rests, and one question to the display a tick is all a wall costs.
class PointedPanel {
  public:
    IPPanel* Find()
    {
        const wxPoint at = wxGetMouseState().GetPosition();
        if (!m_known || at != m_at) {
            m_at = at;
            m_panel = Search();
            m_known = true;
        }
        return m_panel;
    }

    void Forget() { m_known = false; }

  private:
    static IPPanel* Search()
    {
        wxPoint at;
        for (wxWindow* window = wxFindWindowAtPointer(at); window; window = window->GetParent()) {
            if (auto* panel = dynamic_cast<IPPanel*>(window))
                return panel;
            if (window->IsTopLevel())
                break;
        }
        return nullptr;
    }

    bool m_known = false;
    wxPoint m_at;
    IPPanel* m_panel = nullptr;
};

ScreenRect ToScreenRect(const wxRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

bool Minimised(const wxWindow& window)
{
    const auto* top =
        dynamic_cast<const wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<wxWindow*>(&window)));
    return top && top->IsIconized();
}

// What the screen holds besides the tiles: the monitors and the main window.
struct Screen {
    MainWindowView main;
    std::vector<ScreenRect> monitors;
};

Screen ReadScreen()
{
    Screen screen;
    if (g_appFrame) {
        screen.main.rect = ToScreenRect(g_appFrame->GetRect());
        screen.main.shown = g_appFrame->IsShownOnScreen();
        screen.main.minimised = g_appFrame->IsIconized();
    }
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        screen.monitors.push_back(ToScreenRect(wxDisplay(i).GetGeometry()));
    return screen;
}

bool NobodySees(const IPPanel& panel, const Screen& screen)
{
    TileView tile;
    tile.inMainWindow = g_appFrame && wxGetTopLevelParent(const_cast<IPPanel*>(&panel)) ==
                                          static_cast<wxWindow*>(g_appFrame);
    tile.rect = ToScreenRect(panel.KnownScreenRect());
    tile.shown = panel.IsShownOnScreen();
    tile.minimised = Minimised(panel);
    if (g_coverFinder)
        g_coverFinder(panel, tile);
    return TileHidden(tile, screen.main, screen.monitors);
}

class TileTimer : public wxTimer {
  public:
    void Notify() override
    {
        const TileMoment now = TileMoment::Now();
        IPPanel* pointed = pointer.Find();
        const bool recover = RecoverLostStreams();
        const Screen screen = ReadScreen();
        // A copy: an update may end a playback, which never adds or removes
        // panels, but the list must not be walked while anything could.
        const std::vector<IPPanel*> panels = watched;
        for (IPPanel* panel : panels)
            if (std::find(watched.begin(), watched.end(), panel) != watched.end()) {
                panel->SetHidden(NobodySees(*panel, screen));
                panel->UpdateTile(now, panel == pointed, recover);
            }
    }

    std::vector<IPPanel*> watched;
    PointedPanel pointer;
};

std::unique_ptr<TileTimer>& Timer()
{
    static std::unique_ptr<TileTimer> timer;
    return timer;
}

} // namespace

void SetTileCoverFinder(TileCoverFinder finder)
{
    g_coverFinder = finder;
}

void WatchTile(IPPanel* panel)
{
    auto& timer = Timer();
    if (!timer)
        timer = std::make_unique<TileTimer>();
    timer->watched.push_back(panel);
    timer->pointer.Forget();
    if (!timer->IsRunning())
        timer->Start(kTileWatchPeriodMs);
}

void UnwatchTile(IPPanel* panel)
{
    auto& timer = Timer();
    if (!timer)
        return;
    timer->pointer.Forget();
    auto& list = timer->watched;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == panel) {
            list.erase(it);
            break;
        }
    }
    if (list.empty())
        timer.reset();
}
