#pragma once

// The texts a tile shows over its picture and writes to the log, made from
// its state; no window involved.

#include <cstdint>
#include <string>

#include "playback/tile/TileStatus.h"

// "Source 7 · Gate north · Axis (camera) · 10.0.0.7:554": number, the
// source's name when it has one, type, address (its password masked,
// controls escaped, cut at a few hundred bytes).
std::string TileLabel(int32_t sourceNumber, int32_t type, const std::string& address,
                      const std::string& name = {});

// The status line: "Connecting…", "No picture since 14:02:11 · 0:12",
// "refused · retrying in 8 s", "not found · not retried", "1 picture a
// second of 25"; empty while live.
std::string TileStatusLine(const TileStatus& status, const TileMoment& now);

// A slow tile's pace: "1 picture a second of 25", "3 pictures a second of
// 25 · console busy" (its decoder leaves pictures out to keep up).
std::string PaceText(const TilePace& pace);

// "0:12", "12:05", "1:02:03".
std::string FormatAge(std::chrono::milliseconds age);

// One log line for a change of a tile's state, without the time stamp:
// "wall window 2 · Source 7 · ... : Live -> Retrying (refused; retrying in
// 1 s): <the framework's text>".
std::string TileLogLine(const std::string& tileName, const std::string& label,
                        const TileTransition& change);

// What the framework said about a fault (a camera's reason phrase, an
// element's error), for a log line: its secrets masked, controls escaped,
// cut at a few hundred bytes.
std::string FaultDetailText(const std::string& detail);
