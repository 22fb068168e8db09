#pragma once

// What the console shows, told on the bus: one retained document per tile
// (the workspace's panels, the wall's windows, the alarm windows), sent as
// soon as a tile changes and at most once a second while only its ages
// change; the names of the presets; the names of the sequences. At every
// connection it all goes out again, and what was retained for tiles that
// are no longer there is cleared.
//
// User-interface thread only.

#include <wx/event.h>
#include <wx/timer.h>

#include <optional>
#include <string>

#include "bus/TileSchedule.h"
#include "playback/panel/TileObserver.h"

class BusAlarms;
class BusConnection;

class BusPublisher : public wxEvtHandler, public TileObserver {
  public:
    BusPublisher(BusConnection& connection, const BusAlarms& alarms);
    ~BusPublisher() override;
    BusPublisher(const BusPublisher&) = delete;
    BusPublisher& operator=(const BusPublisher&) = delete;

    // The connection is new: everything goes out again.
    void Republish();
    // Something changed that the tiles' names depend on (a window opened
    // or closed, an alarm came or went): a sweep soon.
    void SweepSoon();

    // TileObserver
    void TileChanged(IPPanel& panel) override;
    void TileGone(IPPanel& panel) override;

  private:
    void Sweep();
    // The presets and the sequences, each when its folder changed.
    void PublishLists();
    void OnTimer(wxTimerEvent& event);

    BusConnection& m_connection;
    const BusAlarms& m_alarms;
    TileSchedule m_schedule;
    bool m_sweepPosted = false;
    std::optional<std::string> m_presetStamp;
    std::optional<std::string> m_sequenceStamp;
    wxTimer m_timer;
};
