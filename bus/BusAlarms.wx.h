#pragma once

// Alarms raised over the bus, on the wall: each monitor with an alarm shows
// its camera in a window over the whole monitor (one cell filling it,
// playing the main stream, its strip saying "Alarm"); the windows of the
// wall stay as they were beneath it and show again when the alarm ends,
// after its time, on "alarm-clear", or as soon as the operator does
// anything on that monitor (a click on the alarm, a drop, a window's menu,
// Send to wall there, Clear, a preset, a mode switch, a new arrangement).
//
// User-interface thread only.

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <vector>

#include "bus/AlarmBoard.h"

class IPFrame;
struct WallArea;

class BusAlarms : public wxEvtHandler {
  public:
    // `changed`: a monitor's alarm window came or went (the tiles change).
    explicit BusAlarms(std::function<void()> changed);
    ~BusAlarms() override;
    BusAlarms(const BusAlarms&) = delete;
    BusAlarms& operator=(const BusAlarms&) = delete;

    // `monitor` 1-based and on the wall, `source` a used one.
    void Raise(int source, int monitor, int seconds, const std::string& from);
    // Ends the alarms of `monitor`, or of every monitor for 0; `why` for
    // the log.
    void Clear(int monitor, const std::string& why);
    // Puts the alarm windows above the wall again (a window just opened
    // beneath one would cover it).
    void KeepOnTop();
    // The same once the preset being restored has opened its windows.
    void KeepOnTopAfterRestore();

    struct Shown {
        int monitor;
        IPFrame* window;
    };
    std::vector<Shown> Windows() const;

  private:
    // Makes `monitor` show what the board says.
    void Apply(int monitor);
    void CloseWindow(int monitor);
    void ScheduleNextEnd();
    void OnTimer(wxTimerEvent& event);
    // The operator acted where `where` lies (null: the whole wall).
    void OnWallAction(const WallArea* where);

    std::function<void()> m_changed;
    AlarmBoard m_board;
    wxWeakRef<IPFrame> m_windows[kMaxMonitors];
    int m_shownSource[kMaxMonitors] = {-1, -1, -1, -1};
    wxTimer m_timer;
    int m_listener = 0;
    // Watches a restore under way, a few times a second.
    wxTimer m_restoreWatch;
};
