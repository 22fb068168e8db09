#pragma once

// A preset's record of the wall's other PCs, as the file beside the preset
// keeps it: the desired wall of each node, without a credential.
//
//     {"nodes":{"pc-2":{"console":"pc-1","serial":12,"mode":0,"windows":[…]},
//               "pc-3":{…}}}
//
// Toolkit-free.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bus/WallNodes.h"

using WallPresetNodes = std::map<std::string, DesiredWall>;

std::string FormatWallPreset(const WallPresetNodes& nodes);
// Nothing, with why in `error`, for a text that is not one: a node name
// that is none, more nodes than a wall keeps, a wall that is no desired
// wall.
std::optional<WallPresetNodes> ParseWallPreset(std::string_view text, std::string& error);
