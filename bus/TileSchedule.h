#pragma once

// When a tile's document goes to the bus: at once when what the tile shows
// changes (its state, source, reason), otherwise at most once a second
// while only its ages change; and an empty retained message for a tile
// that is gone, so the broker forgets it. Toolkit-free.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bus/TileDocument.h"

class TileSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kAgesEvery{1000};

    // Whether `document` of `tile` is to be published now; when it is, it
    // counts as published.
    bool Offer(const std::string& tile, const TileDocument& document, Clock::time_point now);

    // A sweep over every tile there is: Offer each between Begin and End;
    // End returns the tiles published before that were not offered (gone),
    // and forgets them.
    void Begin();
    std::vector<std::string> End();

    // Forgets what was published (the connection is new: everything is
    // published again).
    void Forget()
    {
        m_published.clear();
        m_latest.clear();
    }

    // The tiles published and not gone, with their last documents.
    const std::map<std::string, TileDocument>& Published() const { return m_latest; }

  private:
    struct Sent {
        TileDocument document;
        Clock::time_point at{};
        bool seen = false;
    };
    std::map<std::string, Sent> m_published;
    std::map<std::string, TileDocument> m_latest;
};
