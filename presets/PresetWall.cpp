#include "presets/PresetWall.h"

#include <cstdio>

#include <sys/stat.h>

#include "base/AtomicFile.h"
#include "base/RegularFile.h"

namespace {

PresetWallKeeper g_keeper;

} // namespace

std::string PresetWallPath(const std::string& presetPath)
{
    return presetPath + ".wall";
}

std::optional<std::string> LoadPresetWall(const std::string& presetPath)
{
    return ReadRegularTextFile(PresetWallPath(presetPath), kPresetWallLimit);
}

std::string SavePresetWall(const std::string& presetPath, const std::optional<std::string>& text)
{
    if (!text) {
        RemovePresetWall(presetPath);
        return {};
    }
    return ReplaceFileAtomically(PresetWallPath(presetPath), *text);
}

void RemovePresetWall(const std::string& presetPath)
{
    // Only a file (or a link, itself): a folder at that name is left alone.
    const std::string path = PresetWallPath(presetPath);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        std::remove(path.c_str());
}

void SetPresetWallKeeper(PresetWallKeeper keeper)
{
    g_keeper = std::move(keeper);
}

const PresetWallKeeper& CurrentPresetWallKeeper()
{
    return g_keeper;
}
