/*
 * Turns the box one degree per period on a worker thread until the run flag is cleared; the flag's
 * condition variable lets a clear cut the current wait short.
 */
#include "gldemo/DemoAnimation.h"

#include "gldemo/DemoControls.h"

void DemoRunFlag::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = 1;
}

void DemoRunFlag::Clear()
{
    {
        // Changed under the lock, so a worker between testing the flag and
        // starting to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = 0;
    }
    m_cleared.notify_all();
}

bool DemoRunFlag::WaitWhileSet(std::chrono::milliseconds period) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for returns the predicate's value even on timeout, so a spurious wake-up neither
    // shortens the period nor passes for a clear.
    return !m_cleared.wait_for(lock, period, [this] { return m_value.load() != 1; });
}

void RunDemoAnimation(const DemoRunFlag& running, std::atomic<int32_t>& rotY,
                      std::chrono::milliseconds period, const std::function<void()>& requestRepaint)
{
    while (running.load() == 1) {
        if (!running.WaitWhileSet(period))
            break;
        StepAngle(rotY, +1);
        if (requestRepaint)
            requestRepaint();
    }
}

int DemoAnimationWorker(std::unique_ptr<DemoWorkerStart> start)
{
    // The record stays owned here until the loop returns, which keeps the callback passed by
    // reference alive.
    if (start && start->running && start->rotY)
        RunDemoAnimation(*start->running, *start->rotY, std::chrono::milliseconds(start->periodMs),
                         start->requestRepaint);
    return 1;
}
