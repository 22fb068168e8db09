#pragma once

// What the bus says of the presets: the names in the preset folder, and
// whether the folder changed since it was last read. Toolkit-free.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The names of the presets in `directory` (regular files "<name>.preset"),
// sorted, at most `most`; empty when the folder cannot be read.
std::vector<std::string> ListPresetNames(const std::string& directory, size_t most);

// A stamp of the folder that changes when a file is added, removed or
// renamed in it; none when it cannot be read.
std::optional<std::string> FolderStamp(const std::string& directory);

// The most preset names the bus lists.
constexpr size_t kBusPresetNamesMax = 1000;

// Whether `name` can name a preset file of the preset folder: not empty,
// no '/', no control character, not "." or "..". A name sent over the bus
// never reaches outside the folder.
bool IsPresetNameForRestore(const std::string& name);
