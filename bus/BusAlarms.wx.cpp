#include "bus/BusAlarms.wx.h"

#include <wx/app.h>

#include "base/EventLog.h"
#include "base/LogText.h"
#include "bus/WallCells.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetRestore.wx.h"
#include "wall/MonitorArrangement.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/WallActions.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<MonitorRect> WallMonitors()
{
    std::vector<MonitorRect> monitors;
    for (int i = 0; i < g_monitorCount && i < kMaxMonitors; ++i)
        monitors.push_back(g_monitorRects[i]);
    return monitors;
}

} // namespace

BusAlarms::BusAlarms(std::function<void()> changed) : m_changed(std::move(changed))
{
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &BusAlarms::OnTimer, this, m_timer.GetId());
    m_restoreWatch.SetOwner(this);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (PresetRestoreUnderWay())
                return;
            m_restoreWatch.Stop();
            KeepOnTop();
        },
        m_restoreWatch.GetId());
    m_listener = AddWallActionListener(
        [this](const std::string&, const WallArea* where) { OnWallAction(where); });
}

BusAlarms::~BusAlarms()
{
    RemoveWallActionListener(m_listener);
    m_timer.Stop();
    m_restoreWatch.Stop();
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor)
        CloseWindow(monitor);
}

void BusAlarms::Raise(int source, int monitor, int seconds, const std::string& from)
{
    Alarm alarm;
    alarm.source = source;
    alarm.monitor = monitor;
    alarm.until = Clock::now() + std::chrono::seconds(seconds);
    alarm.from = from;
    WriteProgramLog(
        "bus: alarm on monitor " + std::to_string(monitor) + ": Source " + std::to_string(source) +
        " for " + std::to_string(seconds) + " s, raised by " +
        (from.empty() ? std::string("an unnamed sender") : "\"" + LogField(from) + "\""));
    m_board.Raise(std::move(alarm));
    Apply(monitor);
    ScheduleNextEnd();
}

void BusAlarms::Clear(int monitor, const std::string& why)
{
    for (const int cleared : m_board.Clear(monitor)) {
        WriteProgramLog("bus: the alarm on monitor " + std::to_string(cleared) + " ends: " + why);
        Apply(cleared);
    }
    ScheduleNextEnd();
}

void BusAlarms::KeepOnTop()
{
    for (const wxWeakRef<IPFrame>& window : m_windows)
        if (window)
            window->Raise();
}

void BusAlarms::KeepOnTopAfterRestore()
{
    KeepOnTop();
    if (!m_board.Empty() && PresetRestoreUnderWay())
        m_restoreWatch.Start(100);
}

std::vector<BusAlarms::Shown> BusAlarms::Windows() const
{
    std::vector<Shown> shown;
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor)
        if (IPFrame* window = m_windows[monitor - 1].get(); window && !window->IsBeingDeleted())
            shown.push_back({monitor, window});
    return shown;
}

void BusAlarms::Apply(int monitor)
{
    const std::optional<Alarm> alarm = m_board.Shown(monitor);
    // The wall may have fewer monitors since the alarm came.
    if (!alarm || monitor > g_monitorCount) {
        if (alarm)
            m_board.Clear(monitor);
        CloseWindow(monitor);
        return;
    }
    wxWeakRef<IPFrame>& window = m_windows[monitor - 1];
    if (!window) {
        const MonitorRect& area = g_monitorRects[monitor - 1];
        auto* frame =
            new IPFrame("Alarm", wxPoint(area.x, area.y), wxSize(area.width, area.height));
        // A click on the alarm is the operator taking over: it ends the
        // alarm instead of opening the window's menu. Later, so that
        // nothing of the window is destroyed while it handles the click.
        const auto takeOver = [this, monitor](wxMouseEvent&) {
            CallAfter([this, monitor] { Clear(monitor, "the operator clicked it"); });
        };
        for (wxWindow* part :
             {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(frame->m_panel)}) {
            if (!part)
                continue;
            part->Bind(wxEVT_LEFT_DOWN, takeOver);
            part->Bind(wxEVT_RIGHT_DOWN, takeOver);
            part->Bind(wxEVT_MIDDLE_DOWN, takeOver);
        }
        frame->Show();
        frame->Raise();
        window = frame;
        m_shownSource[monitor - 1] = -1;
        if (frame->m_panel)
            frame->m_panel->SetTileBadge("Alarm");
    }
    if (m_shownSource[monitor - 1] != alarm->source && window->m_panel) {
        window->m_panel->Play(alarm->source);
        m_shownSource[monitor - 1] = alarm->source;
    }
    if (m_changed)
        m_changed();
}

void BusAlarms::CloseWindow(int monitor)
{
    wxWeakRef<IPFrame>& window = m_windows[monitor - 1];
    m_shownSource[monitor - 1] = -1;
    if (!window)
        return;
    IPFrame* frame = window.get();
    window = nullptr;
    if (!frame->IsBeingDeleted())
        frame->Close(false);
    if (m_changed)
        m_changed();
}

void BusAlarms::ScheduleNextEnd()
{
    m_timer.Stop();
    const std::optional<Clock::time_point> next = m_board.NextEnd();
    if (!next)
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
    m_timer.StartOnce(int(std::max<int64_t>(wait.count(), 1)));
}

void BusAlarms::OnTimer(wxTimerEvent&)
{
    for (const int monitor : m_board.Expire(Clock::now())) {
        if (!m_board.Shown(monitor))
            WriteProgramLog("bus: the alarm on monitor " + std::to_string(monitor) +
                            " ends: its time is up");
        Apply(monitor);
    }
    ScheduleNextEnd();
}

void BusAlarms::OnWallAction(const WallArea* where)
{
    int monitor = 0;
    if (where) {
        monitor = MonitorUnder(WallMonitors(), {where->x, where->y, where->width, where->height});
        if (monitor == 0)
            return;
    }
    // Later: the action is under way and may be on the alarm window itself
    // (a drop on it), which must outlive its handler.
    CallAfter([this, monitor] { Clear(monitor, "the operator acted on the wall"); });
}
