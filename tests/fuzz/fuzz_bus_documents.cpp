// Feeds arbitrary bytes to everything that reads messages of the bus: a
// command, and the documents the PCs of a wall exchange. Each either
// refuses with a reason or reads a document whose fields are in range; the
// reply to it is one JSON object; a document read and written again reads
// back the same.

#include "bus/BusCommand.h"
#include "bus/WallNodes.h"

#include <nlohmann/json.hpp>

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const BusCommandRead read = ReadBusCommand(input);
    Require(read.command.has_value() == read.error.empty());
    const nlohmann::json reply =
        nlohmann::json::parse(BusReply(read.id, read.error), nullptr, false);
    Require(reply.is_object() && reply.contains("ok"));
    if (read.command) {
        Require(read.command->name.size() <= kBusNameTextMax);
        Require(read.command->from.size() <= kBusFromMax);
        Require(read.command->seconds >= 0 && read.command->seconds <= kAlarmSecondsMax);
    }

    std::string error;
    if (const auto wall = ParseDesiredWall(input, error)) {
        Require(wall->windows.size() <= kDesiredWindowsMax);
        std::string again;
        const auto second = ParseDesiredWall(FormatDesiredWall(*wall), again);
        Require(second && again.empty() && second->windows.size() == wall->windows.size());
        for (size_t i = 0; i < wall->windows.size(); ++i)
            Require(second->windows[i] == wall->windows[i]);
    } else {
        Require(!error.empty());
    }
    error.clear();
    if (const auto announcement = ParseNodeAnnouncement(input, error)) {
        Require(!announcement->monitors.empty() &&
                announcement->monitors.size() <= size_t(kWallMonitorsMax));
        std::string again;
        const auto second = ParseNodeAnnouncement(FormatNodeAnnouncement(*announcement), again);
        Require(second && second->monitors == announcement->monitors);
    } else {
        Require(!error.empty());
    }
    error.clear();
    if (!ParseNodeCredentials(input, error))
        Require(!error.empty());
    return 0;
}
