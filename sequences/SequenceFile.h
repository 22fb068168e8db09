#pragma once

// Sequence files: "Sequences/<name>.sequence" in the working directory, a
// text of one step a line, the source number (0..63) and the seconds it
// shows, separated by blanks:
//
//     # source seconds
//     3 10
//     7 5
//
// Text after a "#" is a comment; empty lines mean nothing. Integrators edit
// these files by hand: a line that is no step is left out and said in the
// problems, never fatal; a dwell under kMinSequenceDwell is raised to it. A
// step may name a free row: the file keeps it, and a tile skips it while
// the row is free. Toolkit-free.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playback/tile/SequenceClock.h"

// The most steps a sequence holds; the rest of a longer file is left out.
constexpr size_t kMaxSequenceSteps = 256;
// The longest dwell: a day.
constexpr std::chrono::seconds kMaxDwell{86400};
// The most a sequence or tour file may hold.
constexpr size_t kStepFileLimit = 64 * 1024;

// What reading a file found: each problem is one line for the log, "line 3:
// not a source number and seconds: ...", the file's text escaped.
struct SequenceParse {
    TileSequence sequence;
    std::vector<std::string> problems;
};
SequenceParse ParseSequence(const std::string& name, std::string_view text);
std::string FormatSequence(const TileSequence& sequence);

struct SequenceLoad {
    bool found = false; // a regular file of that name was read
    SequenceParse parse;
};
// The sequence `name` of `directory`; not found for a name that breaks the
// rules (NamedFiles.h), a missing file or anything but a regular file.
SequenceLoad LoadSequence(const std::string& directory, const std::string& name);
// Writes the sequence's file by the atomic replacement, making the folder
// when missing. Empty on success, else what failed.
std::string SaveSequence(const std::string& directory, const TileSequence& sequence);
// Removes it; false when there was nothing to remove or it could not be.
bool RemoveSequence(const std::string& directory, const std::string& name);

// The sequence `name` of the working directory's Sequences folder, read as
// a tile is to play it: each problem of the file is one line of the
// program's log; nothing when there is no such file or it holds no step
// (said in the log, with `why`: "for the drop on workspace panel 2").
std::optional<TileSequence> ReadSequenceToPlay(const std::string& name, const std::string& why);

// "Sequences/Gates.sequence" for log lines: the folder's own name and the
// file's, escaped.
std::string SequenceFileName(const std::string& name);
