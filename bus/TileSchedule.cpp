#include "bus/TileSchedule.h"

bool TileSchedule::Offer(const std::string& tile, const TileDocument& document,
                         Clock::time_point now)
{
    m_latest[tile] = document;
    auto found = m_published.find(tile);
    if (found == m_published.end()) {
        m_published[tile] = Sent{document, now, true};
        return true;
    }
    Sent& sent = found->second;
    sent.seen = true;
    if (sent.document == document)
        return false;
    if (sent.document.SameState(document) && now - sent.at < kAgesEvery)
        return false;
    sent.document = document;
    sent.at = now;
    return true;
}

void TileSchedule::Begin()
{
    for (auto& [tile, sent] : m_published)
        sent.seen = false;
}

std::vector<std::string> TileSchedule::End()
{
    std::vector<std::string> gone;
    for (auto it = m_published.begin(); it != m_published.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        gone.push_back(it->first);
        m_latest.erase(it->first);
        it = m_published.erase(it);
    }
    return gone;
}
