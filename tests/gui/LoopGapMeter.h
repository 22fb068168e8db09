#pragma once

// Measures how long the user interface stops: a 10 ms timer records the
// longest time between two of its ticks. A tick is one turn of the event loop
// that found the timer due, so a handler that blocks the loop shows as a long
// gap. Used by the stall test and the stall benchmark alike.

#include <wx/timer.h>

#include <algorithm>
#include <chrono>

class LoopGapMeter : public wxTimer {
  public:
    using Clock = std::chrono::steady_clock;

    void Begin()
    {
        m_last = Clock::now();
        m_longest = Clock::duration::zero();
        Start(10);
    }
    void Notify() override
    {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double LongestMs() const
    {
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

  private:
    Clock::time_point m_last;
    Clock::duration m_longest{};
};
