/*
 * Reads the preset folder for the bus and judges preset names that arrive over it. The stamp lets
 * a caller skip the listing while the folder stays unchanged.
 */
#include "bus/BusPresets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "presets/PresetFile.h"

namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

constexpr std::string_view kSuffix = ".preset";

} // namespace

std::vector<std::string> ListPresetNames(const std::string& directory, size_t most)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirClose> dir(opendir(directory.c_str()));
    if (!dir)
        return names;
    // A folder of a million files is read no further than needed.
    size_t read = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (++read > most * 8)
            break;
        const std::string file = entry->d_name;
        // A file named just ".preset" is skipped too, as its label would be empty.
        if (file.size() <= kSuffix.size() ||
            file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        struct stat info {};
        // Links are not followed, so a symbolic link to a preset is not listed.
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        names.push_back(PresetLabel(file));
        // Stops before sorting: past `most`, directory order decides which names are kept.
        if (names.size() >= most)
            break;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FolderStamp(const std::string& directory)
{
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0)
        return std::nullopt;
    // Rewriting a file in place leaves the folder's time, and so the stamp, alone.
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

bool IsPresetNameForRestore(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed, and
        // accented names refused.
        return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}
