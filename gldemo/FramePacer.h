#pragma once

// Decides when the demo canvas draws: only when its picture would change
// (the box turned or moved, the canvas was resized, its textures arrived) or
// an expose asked for it, and never faster than about the display's rate.
//
// The angle moves every 33 ms (100 ms after a drop), so a canvas redrawn at
// 60 frames a second would draw every picture twice; in software OpenGL each
// of those frames costs real CPU. Software OpenGL (Mesa llvmpipe, and any
// driver without swap-interval synchronisation) does not make a buffer swap
// wait for the display either, so a canvas redrawn at every idle event runs
// at 1,000+ frames a second. The canvas asks the pacer before drawing from
// idle or paint events, and when the demo worker turned the box; a change
// that comes too soon after a frame is drawn by a one-shot timer once the gap
// has passed. A canvas whose picture stands still wakes nobody.

#include <chrono>
#include <cstdint>
#include <optional>

// Everything the demo's picture depends on.
struct DemoView {
    int32_t rotX = 0, rotY = 0, rotZ = 0;
    int32_t transX = 0, transY = 0, transZ = 0;
    int32_t width = 0, height = 0;
    int32_t texturesLoaded = 0;

    bool operator==(const DemoView& o) const
    {
        return rotX == o.rotX && rotY == o.rotY && rotZ == o.rotZ && transX == o.transX &&
               transY == o.transY && transZ == o.transZ && width == o.width && height == o.height &&
               texturesLoaded == o.texturesLoaded;
    }
    bool operator!=(const DemoView& o) const { return !(*this == o); }
};

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // About the display's frame period: 60 frames a second.
    static constexpr std::chrono::milliseconds kFramePeriod{16};
    // A frame is due this long after the previous one at the earliest: under
    // the frame period, so a change every period is never held back by a
    // late wake-up, and well over what a busy loop would give.
    static constexpr std::chrono::milliseconds kMinimumGap{12};

    // True when a frame showing `view` is to be drawn now.
    bool Due(Clock::time_point now, const DemoView& view) const
    {
        if (m_drawnOnce && now - m_last < kMinimumGap)
            return false;
        return !m_drawnOnce || m_exposed || view != m_lastView;
    }
    // How long until a frame showing `view` becomes due, when one waits only
    // for the minimum gap; nothing when a frame is due now or none is
    // wanted.
    std::optional<Clock::duration> Wait(Clock::time_point now, const DemoView& view) const
    {
        if (!m_drawnOnce || !(m_exposed || view != m_lastView))
            return std::nullopt;
        const Clock::duration since = now - m_last;
        if (since >= kMinimumGap)
            return std::nullopt;
        return kMinimumGap - since;
    }
    // An expose this soon after a frame finds that frame on the screen: a
    // repaint of the panel reaches the canvas too, and the frame it would
    // bring was usually drawn just before.
    static constexpr std::chrono::milliseconds kExposeServed{40};

    // The window was exposed at `now`: the next due frame is drawn even when
    // nothing moved, unless a frame was drawn just before. (Should a real
    // expose come that soon, the next step of the angle repairs the window.)
    void Exposed(Clock::time_point now)
    {
        if (!m_drawnOnce || now - m_last >= kExposeServed)
            m_exposed = true;
    }
    void Drawn(Clock::time_point now, const DemoView& view)
    {
        m_last = now;
        m_lastView = view;
        m_drawnOnce = true;
        m_exposed = false;
    }

  private:
    Clock::time_point m_last{};
    DemoView m_lastView;
    bool m_drawnOnce = false;
    bool m_exposed = false;
};
