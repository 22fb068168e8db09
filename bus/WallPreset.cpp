/*
 * Writes the desired walls of named nodes as one JSON text and reads them back. Only the outer
 * object is handled here; each wall passes as text through FormatDesiredWall and ParseDesiredWall.
 * Reading stops at the first fault with a reason and gives no partial result.
 */
#include "bus/WallPreset.h"

#include <nlohmann/json.hpp>

#include "bus/BusCommand.h"
#include "bus/BusNames.h"
#include "bus/RemoteWall.h"
#include "presets/PresetWall.h"

using nlohmann::json;

std::string FormatWallPreset(const WallPresetNodes& nodes)
{
    json all = json::object();
    // Parsed again so that the wall nests as an object, not as a quoted string.
    for (const auto& [name, wall] : nodes)
        all[name] = json::parse(FormatDesiredWall(wall));
    // With replace, invalid UTF-8 becomes a replacement character; by default dump would throw.
    return json{{"nodes", all}}.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

std::optional<WallPresetNodes> ParseWallPreset(std::string_view text, std::string& error)
{
    if (text.size() > kPresetWallLimit) {
        error = "larger than " + std::to_string(kPresetWallLimit) + " bytes";
        return std::nullopt;
    }
    // A desired wall nests eight levels; two more hold it here.
    if (NestingDepth(text, 10) > 10) {
        error = "nested too deep";
        return std::nullopt;
    }
    // The last argument turns exceptions off; bad text gives a discarded value instead.
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("nodes") ||
        !document.at("nodes").is_object()) {
        error = "not an object with \"nodes\"";
        return std::nullopt;
    }
    const json& all = document.at("nodes");
    if (all.size() > kRemoteNodesMax) {
        error = "more than " + std::to_string(kRemoteNodesMax) + " nodes";
        return std::nullopt;
    }
    WallPresetNodes nodes;
    for (const auto& item : all.items()) {
        if (!IsBusName(item.key())) {
            error = JsonString(item.key().substr(0, 64)) + " is no node name";
            return std::nullopt;
        }
        std::string why;
        std::optional<DesiredWall> wall = ParseDesiredWall(item.value().dump(), why);
        if (!wall) {
            error = "the wall of " + item.key() + ": " + why;
            return std::nullopt;
        }
        // Names cannot clash here: a repeated key already collapsed to its last value in parsing.
        nodes.emplace(item.key(), std::move(*wall));
    }
    return nodes;
}
