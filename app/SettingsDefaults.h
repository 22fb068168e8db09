#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Key names and first-run values of the operator's preferences. The values
// live in the group below, as 32-bit integers, and are read at start-up and
// written by the main window's close.
namespace settings {

constexpr const char* kGroup = "/SOFTWARE/Ostrel/PXW";
constexpr const char* kStartupMode = "StartupMode";
constexpr const char* kPxwMode = "PXWMode";
constexpr const char* kLayout = "Layout";
constexpr const char* kWidth = "Width";
constexpr const char* kHeight = "Height";
constexpr const char* kRecoverStreams = "RecoverStreams";

// The message bus's settings: a group of their own, texts but for "TLS"
// (0 or 1) and "Role" ("console" or "node"), written when the operator applies them on the bus
// page.
constexpr const char* kBusGroup = "/Bus";
constexpr const char* kBusBroker = "Broker";
constexpr const char* kBusWall = "Wall";
constexpr const char* kBusNode = "Node";
constexpr const char* kBusUser = "User";
constexpr const char* kBusTls = "TLS";
constexpr const char* kBusCaFile = "CA";
constexpr const char* kBusRole = "Role";

// Lost streams are recovered unless the operator turned it off.
constexpr int32_t kRecoverStreamsDefault = 1;

// A stored value as a 32-bit integer: optional blanks around an optional sign
// and decimal digits, nothing else. A hand-edited value that is not such a
// number, or lies outside the 32-bit range, is no value at all, so the
// setting falls back to its default instead of to a part of the text.
std::optional<int32_t> ParseStoredInteger(std::string_view text);

} // namespace settings
