#pragma once

// What a preset keeps of the windows of the wall's other PCs, in a file
// beside the preset's own: "<preset file>.wall"
// ("Presets/lobby.preset.wall"). The preset file itself keeps this PC's
// windows as it always did. What the file holds is the message bus's (the
// desired wall of each node, never a credential); here it is only kept and
// found, and handed to whoever saves and restores it. Toolkit-free.

#include <functional>
#include <optional>
#include <string>

// The largest such file read: sixty-four nodes of full walls.
constexpr size_t kPresetWallLimit = 16 * 1024 * 1024;

// "<presetPath>.wall".
std::string PresetWallPath(const std::string& presetPath);
// The file beside `presetPath`; nothing when it is missing, no regular file
// or larger than kPresetWallLimit.
std::optional<std::string> LoadPresetWall(const std::string& presetPath);
// Writes `text` beside `presetPath` by the atomic replacement; nothing
// (no wall of other PCs to keep) removes a file left there. Empty on
// success, else why.
std::string SavePresetWall(const std::string& presetPath, const std::optional<std::string>& text);
void RemovePresetWall(const std::string& presetPath);

// Who keeps the other PCs' windows: `save` gives the file's text (nothing
// when there is no such wall, as while the bus is off), `restore` takes
// what a preset being restored keeps (nothing for a preset without the
// file). Empty functions for none.
struct PresetWallKeeper {
    std::function<std::optional<std::string>()> save;
    std::function<void(const std::optional<std::string>&)> restore;
};
void SetPresetWallKeeper(PresetWallKeeper keeper);
const PresetWallKeeper& CurrentPresetWallKeeper();
