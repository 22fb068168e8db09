#pragma once

// A tile that plays a sequence: an ordered list of sources, each shown for
// its dwell time, round and round. The clock says which step shows, when the
// next one is to be connected in the background, when it is to take over,
// and what a pause, a skip or a step that cannot play change. It never
// touches a window or a stream; the caller hands in the time and reports
// what happened. A tour of presets runs on the same clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The shortest dwell a step of a sequence may have.
constexpr std::chrono::seconds kMinSequenceDwell{3};

struct SequenceStep {
    int32_t source = -1; // the source number 0..63
    std::chrono::seconds dwell = kMinSequenceDwell;
};

// A named sequence as a tile plays it.
struct TileSequence {
    std::string name;
    std::vector<SequenceStep> steps;
};

// "Gates 2/5 · Source 3 · Axis (camera) · 10.0.0.7": the sequence's name,
// the step's place in it (`step` counts from 0) and the label of the
// step's source; " (paused)" after the place while paused. The name is
// taken as it is: sequence names hold no control characters.
std::string SequenceTileLabel(const std::string& name, size_t step, size_t steps,
                              const std::string& sourceLabel, bool paused = false);

struct SequenceTimings {
    using ms = std::chrono::milliseconds;
    // The next step is connected this long before the one that shows ends:
    // long enough for most cameras to show a first picture, so the step
    // changes on time, while two streams decode side by side only briefly.
    ms prepareLead{3000};
    // Once every other step failed in a row, none is tried again for this
    // long (or the dwell of the step that shows, if longer): a wall of dead
    // cameras is not tried without a pause.
    ms roundWait{5000};
};

class SequenceClock {
  public:
    using Clock = std::chrono::steady_clock;
    using Dwell = std::chrono::milliseconds;

    // One dwell per step, in order.
    explicit SequenceClock(std::vector<Dwell> dwells = {}, SequenceTimings timings = {});

    // Step `first` shows from `now` (a number past the end counts round);
    // the step after it is the next to be tried.
    void Start(Clock::time_point now, size_t first, bool paused = false);

    size_t Steps() const { return m_dwells.size(); }
    // The step that shows.
    size_t Current() const { return m_current; }
    // The step to connect next: the one after the last that was tried.
    // Current() only in a sequence of one step, which never changes.
    size_t Candidate() const { return m_candidate; }

    // `currentPlays`: the step that shows has its picture (or is still
    // connecting); one that failed ends its dwell at once.
    //
    // Whether the candidate is to be connected now.
    bool PrepareDue(Clock::time_point now, bool currentPlays) const;
    // Whether the candidate, once it has its picture, is to take over now.
    bool ChangeDue(Clock::time_point now, bool currentPlays) const;

    // The candidate took over: it shows from `now` for its dwell.
    void Changed(Clock::time_point now);
    // The candidate cannot play (a source that fails, a free row): the step
    // after it becomes the candidate. Returns true when that ended a round
    // in which every step but the one that shows failed: nothing is tried
    // again for the round wait.
    bool CandidateFailed(Clock::time_point now);

    // While paused the step that shows stays, however long; what was left of
    // its dwell goes on after Resume.
    void Pause(Clock::time_point now);
    void Resume(Clock::time_point now);
    bool Paused() const { return m_paused; }
    // The candidate takes over as soon as it has a picture, paused or not
    // (a paused sequence stays paused on the new step).
    void Skip();
    bool Skipping() const { return m_skip; }

    // What is left of the current step's dwell.
    Dwell Remaining(Clock::time_point now) const;

  private:
    size_t Following(size_t step) const;
    Dwell DwellOf(size_t step) const;

    std::vector<Dwell> m_dwells;
    SequenceTimings m_timings;
    size_t m_current = 0;
    size_t m_candidate = 0;
    bool m_paused = false;
    bool m_skip = false;
    // The current step's dwell ends here (while not paused).
    Clock::time_point m_end{};
    // What is left of it while paused.
    Dwell m_remaining{0};
    // No step is tried before this, after a round of failures.
    Clock::time_point m_holdUntil{};
};
