#include "bus/TileDocument.h"

#include <cstdio>
#include <ctime>

#include "bus/BusCommand.h"

bool TileDocument::SameState(const TileDocument& other) const
{
    return source == other.source && name == other.name && state == other.state &&
           reason == other.reason && slow == other.slow && since == other.since &&
           alarm == other.alarm && pictureAgeMs.has_value() == other.pictureAgeMs.has_value() &&
           retryInMs.has_value() == other.retryInMs.has_value() && sequence == other.sequence &&
           step == other.step && steps == other.steps;
}

bool TileDocument::operator==(const TileDocument& other) const
{
    return SameState(other) && pictureAgeMs == other.pictureAgeMs && retryInMs == other.retryInMs;
}

const char* TileStateWord(TileState state)
{
    switch (state) {
    case TileState::Empty:
        return "empty";
    case TileState::Connecting:
        return "connecting";
    case TileState::Live:
    case TileState::Slow:
        return "live";
    case TileState::Stalled:
        return "stalled";
    case TileState::Retrying:
        return "retrying";
    case TileState::Failed:
        return "failed";
    case TileState::Stopped:
        return "stopped";
    }
    return "empty";
}

std::string Iso8601(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    const int millis = static_cast<int>(sinceEpoch % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  millis < 0 ? 0 : millis);
    return text;
}

std::string FormatTileDocument(const TileDocument& tile)
{
    const auto number = [](const std::optional<int64_t>& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    std::string text = "{\"source\":";
    text += tile.source ? std::to_string(*tile.source) : std::string("null");
    text += ",\"name\":" + JsonString(tile.name);
    text += ",\"state\":" + JsonString(tile.state);
    text += ",\"reason\":" + JsonString(tile.reason);
    text += std::string(",\"slow\":") + (tile.slow ? "true" : "false");
    text += ",\"since\":\"" + Iso8601(tile.since) + "\"";
    text += ",\"picture_age_ms\":" + number(tile.pictureAgeMs);
    text += ",\"retry_in_ms\":" + number(tile.retryInMs);
    text += std::string(",\"alarm\":") + (tile.alarm ? "true" : "false");
    if (!tile.sequence.empty())
        text += ",\"sequence\":{\"name\":" + JsonString(tile.sequence) +
                ",\"step\":" + std::to_string(tile.step) +
                ",\"steps\":" + std::to_string(tile.steps) + "}";
    return text + "}";
}

std::string FormatNameList(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? "," : "") + JsonString(names[i]);
    return text + "]";
}
