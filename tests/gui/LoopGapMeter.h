#pragma once

// Measures how long the user interface stops: a 10 ms timer records the
// longest time between two of its ticks. A tick is one turn of the event loop
// that found the timer due, so a handler that blocks the loop shows as a long
// gap. Used by the stall test, the load test and the stall benchmark alike.
//
// The timer is a main-loop timeout of its own, not a wxTimer: every wxTimer
// tick makes the toolkit walk all windows for idle processing afterwards,
// and a hundred of those a second would weigh on what the tests measure.

#include <glib.h>

#include <algorithm>
#include <chrono>

class LoopGapMeter {
  public:
    using Clock = std::chrono::steady_clock;

    LoopGapMeter() = default;
    LoopGapMeter(const LoopGapMeter&) = delete;
    LoopGapMeter& operator=(const LoopGapMeter&) = delete;
    ~LoopGapMeter() { Stop(); }

    void Begin()
    {
        Stop();
        m_begun = m_last = m_longestEnd = Clock::now();
        m_longest = Clock::duration::zero();
        m_source = g_timeout_add(10, &LoopGapMeter::OnTick, this);
    }
    void Stop()
    {
        if (m_source != 0)
            g_source_remove(m_source);
        m_source = 0;
    }
    double LongestMs() const
    {
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }
    // When the longest gap ended, in seconds after Begin.
    double LongestEndedAfterS() const
    {
        return std::chrono::duration<double>(m_longestEnd - m_begun).count();
    }

  private:
    static gboolean OnTick(gpointer data)
    {
        auto* meter = static_cast<LoopGapMeter*>(data);
        const auto now = Clock::now();
        if (now - meter->m_last > meter->m_longest) {
            meter->m_longest = now - meter->m_last;
            meter->m_longestEnd = now;
        }
        meter->m_last = now;
        return G_SOURCE_CONTINUE;
    }

    guint m_source = 0;
    Clock::time_point m_begun, m_last, m_longestEnd;
    Clock::duration m_longest{};
};
