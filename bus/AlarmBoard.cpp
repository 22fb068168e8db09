#include "bus/AlarmBoard.h"

#include <algorithm>

namespace {

bool IsMonitor(int monitor)
{
    return monitor >= 1 && monitor <= kMaxMonitors;
}

} // namespace

void AlarmBoard::Raise(Alarm alarm)
{
    if (!IsMonitor(alarm.monitor))
        return;
    std::vector<Alarm>& queue = m_queues[alarm.monitor - 1];
    if (queue.size() >= kQueueMax)
        queue.erase(queue.begin());
    queue.push_back(std::move(alarm));
}

std::optional<Alarm> AlarmBoard::Shown(int monitor) const
{
    if (!IsMonitor(monitor) || m_queues[monitor - 1].empty())
        return std::nullopt;
    return m_queues[monitor - 1].back();
}

std::vector<int> AlarmBoard::Expire(Clock::time_point now)
{
    std::vector<int> changed;
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor) {
        std::vector<Alarm>& queue = m_queues[monitor - 1];
        const std::optional<Alarm> before = Shown(monitor);
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [now](const Alarm& alarm) { return alarm.until <= now; }),
                    queue.end());
        const std::optional<Alarm> after = Shown(monitor);
        const bool same =
            before.has_value() == after.has_value() &&
            (!before || (before->source == after->source && before->until == after->until &&
                         before->from == after->from));
        if (!same)
            changed.push_back(monitor);
    }
    return changed;
}

std::vector<int> AlarmBoard::Clear(int monitor)
{
    std::vector<int> cleared;
    for (int m = 1; m <= kMaxMonitors; ++m) {
        if ((monitor == 0 || m == monitor) && !m_queues[m - 1].empty()) {
            m_queues[m - 1].clear();
            cleared.push_back(m);
        }
    }
    return cleared;
}

std::optional<AlarmBoard::Clock::time_point> AlarmBoard::NextEnd() const
{
    std::optional<Clock::time_point> next;
    for (const std::vector<Alarm>& queue : m_queues)
        for (const Alarm& alarm : queue)
            if (!next || alarm.until < *next)
                next = alarm.until;
    return next;
}

bool AlarmBoard::Empty() const
{
    return std::all_of(std::begin(m_queues), std::end(m_queues),
                       [](const std::vector<Alarm>& queue) { return queue.empty(); });
}
