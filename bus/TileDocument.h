#pragma once

// What the bus says about one tile: a JSON document, retained on the tile's
// topic, that follows the tile's state. Toolkit-free.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playback/tile/TileStatus.h"

struct TileDocument {
    std::optional<int> source; // the source the tile plays; none for an empty tile
    std::string name;          // the source's name as the operator reads it
    // "empty", "connecting", "live", "stalled", "retrying", "failed" or
    // "stopped".
    std::string state;
    // Why, in the tile's own words: "refused", "not found", ... for a
    // failed or retrying tile, the pace for a slow one; empty otherwise.
    std::string reason;
    // The tile's pictures come, far fewer than its stream announces.
    bool slow = false;
    // Since when the tile is in this state (wall clock).
    std::chrono::system_clock::time_point since{};
    // How old the picture on the tile is, for a tile that shows one.
    std::optional<int64_t> pictureAgeMs;
    // Until the next attempt, for a retrying tile.
    std::optional<int64_t> retryInMs;
    // The tile shows an alarm (the bus raised it).
    bool alarm = false;
    // The sequence the tile plays, and its step that shows (1-based) of how
    // many; no name for a tile that plays a source alone.
    std::string sequence;
    int step = 0;
    int steps = 0;

    bool operator==(const TileDocument& other) const;
    bool operator!=(const TileDocument& other) const { return !(*this == other); }
    // Whether `other` differs in more than the ages: a change of what the
    // tile shows, published at once.
    bool SameState(const TileDocument& other) const;
};

// The state's word on the bus. A slow tile is "live" (its pictures move)
// with "slow" set.
const char* TileStateWord(TileState state);

// {"source":5,"name":"Source 5","state":"live","reason":"","slow":false,
//  "since":"2026-01-03T15:55:12.345Z","picture_age_ms":120,...}; a tile of
// a sequence adds "sequence":{"name":"Gates","step":2,"steps":5}.
std::string FormatTileDocument(const TileDocument& tile);

// "2026-01-03T15:55:12.345Z" (UTC, milliseconds).
std::string Iso8601(std::chrono::system_clock::time_point when);

// ["a","b"], each name a JSON string.
std::string FormatNameList(const std::vector<std::string>& names);
