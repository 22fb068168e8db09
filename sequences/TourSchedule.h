#pragma once

// When a tour restores which of its presets: the first at once, each of
// the others when the one that shows has had its dwell. A preset that
// cannot be restored (missing, saved in another mode, without a window) is
// passed over for the next at once; when every other preset failed in a
// row, the wall keeps the one that shows and the others are tried again
// after a wait; a tour none of whose presets could ever be restored gives
// up. Toolkit-free; the caller hands in the time.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

class TourSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    using Dwell = std::chrono::milliseconds;

    explicit TourSchedule(std::vector<Dwell> dwells = {},
                          Dwell roundWait = std::chrono::seconds(5));

    // The tour starts: its first preset is due at once.
    void Start(Clock::time_point now);
    // The preset to restore now, if one is due.
    std::optional<size_t> Due(Clock::time_point now) const;
    // The one that was due shows from `now`.
    void Restored(Clock::time_point now);

    enum class Next {
        TryNext, // the next preset is due at once
        Wait,    // every other preset failed: the wall keeps the one that shows
        GiveUp,  // none of the tour's presets could be restored
    };
    // The one that was due could not be restored.
    Next Failed(Clock::time_point now);

    // The preset that shows, once one was restored.
    std::optional<size_t> Showing() const { return m_showing; }
    size_t Steps() const { return m_dwells.size(); }

  private:
    size_t Following(size_t step) const { return (step + 1) % m_dwells.size(); }

    std::vector<Dwell> m_dwells;
    Dwell m_roundWait;
    std::optional<size_t> m_showing;
    size_t m_candidate = 0;
    size_t m_failed = 0;
    Clock::time_point m_due{};
};
