#pragma once

// The commands the console takes from the bus: one JSON object per message
// on its "cmd" topic, read and checked here before anything acts on it.
// What only the running program can check (is the source configured, has
// the workspace that panel, does the preset exist) is checked where the
// command is carried out. Toolkit-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/WallNodes.h"

enum class BusCommandKind {
    Play,       // {"do":"play","source":N, target[,"row":{…}]}
    Stop,       // {"do":"stop", target}
    Preset,     // {"do":"preset","name":…}
    ClearWall,  // {"do":"clear-wall"}
    Sequence,   // {"do":"sequence","name":…, target}
    Tour,       // {"do":"tour","name":…}
    TourStop,   // {"do":"tour-stop"}
    Alarm,      // {"do":"alarm","source":N,"monitor":M[,"seconds":S][,"row":{…}]}
    AlarmClear, // {"do":"alarm-clear"[,"monitor":M]}
};

// The word of the command in "do".
const char* BusCommandWord(BusCommandKind kind);

// Where a command acts: a workspace panel, or a cell of a monitor's layout
// on the wall. Numbers are 1-based; 0 where not given.
struct BusTarget {
    int panel = 0;
    int monitor = 0;
    int cell = 0;
    // A wall node of the console's wall ("node"): the monitor and cell are
    // the node's; empty for the console's own.
    std::string node;

    bool IsPanel() const { return panel > 0; }
};

struct BusCommand {
    BusCommandKind kind = BusCommandKind::ClearWall;
    // The command's "id" as JSON text ("null" when it gave none), for the
    // reply.
    std::string id = "null";
    BusTarget target;
    int source = -1;
    std::string name;
    // An alarm's time on screen.
    int seconds = 0;
    // Who sent it, as the sender says ("from"); empty when it did not.
    std::string from;
    // The PXW mode the sender expects the wall to be in, when it says.
    std::optional<int32_t> mode;
    // The source's row, as a console sends it on to a wall node that has
    // no sources file of its own ("row", a desired source of WallNodes.h:
    // "number" (the command's source), "type", "channel", "address",
    // "name"). Only a wall node takes it.
    std::optional<DesiredSource> row;
};

// The largest command read, in bytes; a larger one is refused unread.
constexpr size_t kBusCommandMax = 4096;
// The deepest nesting of arrays and objects read.
constexpr int kBusCommandDepthMax = 8;
// How deep arrays and objects of JSON `text` nest, outside strings; stops
// counting past `limit`. Read before a parser sees the text, so that no
// nesting costs more than a few levels.
int NestingDepth(std::string_view text, int limit);
// The longest "name", "from" and text "id".
constexpr size_t kBusNameTextMax = 255;
constexpr size_t kBusFromMax = 128;
constexpr size_t kBusIdTextMax = 128;
// An alarm stays this long unless the command says, at most an hour.
constexpr int kAlarmSecondsDefault = 30;
constexpr int kAlarmSecondsMax = 3600;

struct BusCommandRead {
    std::optional<BusCommand> command; // set when the command is well-formed
    std::string id = "null";           // the command's id as far as it could be read
    std::string error;                 // why it is refused, when it is
};

// Reads one message of the "cmd" topic. Every field is checked: its type,
// its range, and that the command knows it (a misspelt field is refused,
// not ignored).
BusCommandRead ReadBusCommand(std::string_view payload);

// The reply to a command: {"id":…,"ok":true}, or with "ok":false and
// "error":"…" when `error` is not empty. `id` is JSON text.
std::string BusReply(const std::string& id, const std::string& error);

// `text` as a JSON string, quotes included; bytes that are not UTF-8 are
// replaced.
std::string JsonString(std::string_view text);
