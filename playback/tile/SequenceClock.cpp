#include "playback/tile/SequenceClock.h"

#include <algorithm>

std::string SequenceTileLabel(const std::string& name, size_t step, size_t steps,
                              const std::string& sourceLabel, bool paused)
{
    std::string label = name + " " + std::to_string(step + 1) + "/" + std::to_string(steps) +
                        (paused ? " (paused)" : "");
    if (!sourceLabel.empty())
        label += " \xC2\xB7 " + sourceLabel;
    return label;
}

SequenceClock::SequenceClock(std::vector<Dwell> dwells, SequenceTimings timings)
    : m_dwells(std::move(dwells)), m_timings(timings)
{
}

size_t SequenceClock::Following(size_t step) const
{
    return m_dwells.empty() ? 0 : (step + 1) % m_dwells.size();
}

SequenceClock::Dwell SequenceClock::DwellOf(size_t step) const
{
    if (step >= m_dwells.size())
        return Dwell(0);
    return std::max(m_dwells[step], Dwell(0));
}

void SequenceClock::Start(Clock::time_point now, size_t first, bool paused)
{
    m_current = m_dwells.empty() ? 0 : first % m_dwells.size();
    m_candidate = Following(m_current);
    m_paused = paused;
    m_skip = false;
    m_holdUntil = Clock::time_point{};
    m_remaining = DwellOf(m_current);
    m_end = now + m_remaining;
}

bool SequenceClock::PrepareDue(Clock::time_point now, bool currentPlays) const
{
    if (m_dwells.size() < 2)
        return false;
    if (m_skip)
        return true;
    if (m_paused || now < m_holdUntil)
        return false;
    return !currentPlays || now >= m_end - m_timings.prepareLead;
}

bool SequenceClock::ChangeDue(Clock::time_point now, bool currentPlays) const
{
    if (m_dwells.size() < 2)
        return false;
    if (m_skip)
        return true;
    if (m_paused)
        return false;
    return !currentPlays || now >= m_end;
}

void SequenceClock::Changed(Clock::time_point now)
{
    if (m_dwells.size() < 2)
        return;
    m_current = m_candidate;
    m_candidate = Following(m_current);
    m_skip = false;
    m_holdUntil = Clock::time_point{};
    m_remaining = DwellOf(m_current);
    m_end = now + m_remaining;
}

bool SequenceClock::CandidateFailed(Clock::time_point now)
{
    if (m_dwells.size() < 2)
        return false;
    m_candidate = Following(m_candidate);
    if (m_candidate != m_current)
        return false;
    // Round again to the step that shows: it stays, and the others are
    // tried again after the wait, from the one after it.
    m_candidate = Following(m_current);
    m_skip = false;
    m_holdUntil = now + std::max<Dwell>(m_timings.roundWait, DwellOf(m_current));
    return true;
}

void SequenceClock::Pause(Clock::time_point now)
{
    if (m_paused)
        return;
    m_remaining = Remaining(now);
    m_paused = true;
}

void SequenceClock::Resume(Clock::time_point now)
{
    if (!m_paused)
        return;
    m_paused = false;
    m_end = now + m_remaining;
}

void SequenceClock::Skip()
{
    if (m_dwells.size() >= 2)
        m_skip = true;
}

SequenceClock::Dwell SequenceClock::Remaining(Clock::time_point now) const
{
    if (m_paused)
        return m_remaining;
    if (now >= m_end)
        return Dwell(0);
    return std::chrono::duration_cast<Dwell>(m_end - now);
}
