#include "playback/media/Media.h"

namespace media {

void Cancellation::Cancel()
{
    std::vector<std::pair<int, std::function<void()>>> hooks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        hooks.swap(m_hooks);
    }
    // Run outside the lock: a hook may tear down a pipeline, which may call back.
    for (auto& hook : hooks)
        hook.second();
}

bool Cancellation::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

int Cancellation::Subscribe(std::function<void()> hook)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_cancelled) {
            int id = m_nextId++;
            m_hooks.emplace_back(id, std::move(hook));
            return id;
        }
    }
    hook();
    return 0;
}

void Cancellation::Unsubscribe(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
        if (it->first == id) {
            m_hooks.erase(it);
            return;
        }
    }
}

} // namespace media
