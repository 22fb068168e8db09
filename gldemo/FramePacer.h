#pragma once

// Paces the demo canvas's continuous redrawing to about the display's rate.
//
// Software OpenGL (Mesa llvmpipe, and any driver without swap-interval
// synchronisation) does not make a buffer swap wait for the display, so a
// canvas redrawn at every idle event runs at 1,000+ frames a second and takes
// more than a core from the video panels beside it. The canvas asks the pacer
// before drawing from idle or paint events; a timer of kFramePeriod wakes it.

#include <chrono>

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // The timer period: about 60 frames a second.
    static constexpr std::chrono::milliseconds kFramePeriod{16};
    // A frame is due this long after the previous one: well under the timer
    // period, so timer jitter never makes a tick miss its frame, and well over
    // what a busy loop would give.
    static constexpr std::chrono::milliseconds kMinimumGap{12};

    bool Due(Clock::time_point now) const { return !m_drawnOnce || now - m_last >= kMinimumGap; }
    void Drawn(Clock::time_point now)
    {
        m_last = now;
        m_drawnOnce = true;
    }

  private:
    Clock::time_point m_last{};
    bool m_drawnOnce = false;
};
