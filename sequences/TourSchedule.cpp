#include "sequences/TourSchedule.h"

#include <algorithm>

TourSchedule::TourSchedule(std::vector<Dwell> dwells, Dwell roundWait)
    : m_dwells(std::move(dwells)), m_roundWait(roundWait)
{
}

void TourSchedule::Start(Clock::time_point now)
{
    m_showing.reset();
    m_candidate = 0;
    m_failed = 0;
    m_due = now;
}

std::optional<size_t> TourSchedule::Due(Clock::time_point now) const
{
    if (m_dwells.empty() || now < m_due)
        return std::nullopt;
    // A tour of one preset restores it once: again would only rebuild the
    // same wall.
    if (m_showing && m_candidate == *m_showing)
        return std::nullopt;
    return m_candidate;
}

void TourSchedule::Restored(Clock::time_point now)
{
    if (m_dwells.empty())
        return;
    m_showing = m_candidate;
    m_candidate = Following(m_candidate);
    m_failed = 0;
    m_due = now + std::max(m_dwells[*m_showing], Dwell(0));
}

TourSchedule::Next TourSchedule::Failed(Clock::time_point now)
{
    if (m_dwells.empty())
        return Next::GiveUp;
    ++m_failed;
    m_candidate = Following(m_candidate);
    if (!m_showing)
        return m_failed >= m_dwells.size() ? Next::GiveUp : Next::TryNext;
    if (m_candidate != *m_showing)
        return Next::TryNext;
    m_candidate = Following(*m_showing);
    m_failed = 0;
    m_due = now + std::max(m_roundWait, m_dwells[*m_showing]);
    return Next::Wait;
}
