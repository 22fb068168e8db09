#pragma once

// What a preset keeps of the wall's sequences, in a file beside the
// preset's own: "<preset file>.sequences" ("Presets/lobby.preset.sequences").
// The preset file itself stays as it always was, a window of a sequence
// recorded with the source it shows, so it restores the same wall in a
// program that knows nothing of sequences, and a preset without this file
// reads as before. One line per window that plays a sequence:
//
//     # window sequence step [paused]
//     1 Gates 2
//     3 Doors 1 paused
//
// the window's place among the preset's window records (1 is the first),
// the sequence's name (a file of the Sequences folder), the step it showed
// (1 is the first) and "paused" when it was. A bad line is left out and
// said in the problems. Toolkit-free.

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct PresetSequence {
    std::string name;
    size_t step = 0; // counted from 0
    bool paused = false;
};

// The windows' sequences by window, counted from 0.
using PresetSequences = std::map<size_t, PresetSequence>;

struct PresetSequencesParse {
    PresetSequences windows;
    std::vector<std::string> problems;
};
PresetSequencesParse ParsePresetSequences(std::string_view text);
std::string FormatPresetSequences(const PresetSequences& windows);

// "<presetPath>.sequences".
std::string PresetSequencesPath(const std::string& presetPath);
// Reads the file beside `presetPath`: nothing when it is missing (or no
// regular file); problems name the file.
PresetSequencesParse LoadPresetSequences(const std::string& presetPath);
// Writes the file beside `presetPath` by the atomic replacement, or removes
// one left there when no window plays a sequence. Empty on success.
std::string SavePresetSequences(const std::string& presetPath, const PresetSequences& windows);
// Removes the file beside `presetPath`, if any.
void RemovePresetSequences(const std::string& presetPath);
