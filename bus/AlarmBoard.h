#pragma once

// The alarms raised over the bus, per monitor of the wall: each shows its
// camera over the whole monitor for its time; a newer alarm on the same
// monitor is shown in its place, and when it ends the newest one still
// running comes back, until none is left and the monitor shows its wall
// again. Toolkit-free, on a clock the caller hands in.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "wall/MonitorArrangement.h"

struct Alarm {
    int source = -1;
    int monitor = 0; // 1-based
    std::chrono::steady_clock::time_point until{};
    std::string from; // who raised it, as the command said
};

class AlarmBoard {
  public:
    using Clock = std::chrono::steady_clock;
    // The most alarms kept waiting per monitor; the oldest goes first.
    static constexpr size_t kQueueMax = 32;

    void Raise(Alarm alarm);
    // Drops the alarms that ended by `now`; returns the monitors whose
    // shown alarm changed.
    std::vector<int> Expire(Clock::time_point now);
    // Ends every alarm of `monitor`, or of every monitor when it is 0;
    // returns the monitors that had any.
    std::vector<int> Clear(int monitor);

    // The alarm `monitor` shows: its newest that has not ended.
    std::optional<Alarm> Shown(int monitor) const;
    // When the next alarm ends, if any runs.
    std::optional<Clock::time_point> NextEnd() const;
    bool Empty() const;

  private:
    // Oldest first.
    std::vector<Alarm> m_queues[kMaxMonitors];
};
