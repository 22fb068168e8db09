#include "sequences/NamedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "base/AtomicFile.h"
#include "base/LogText.h"
#include "base/RegularFile.h"
#include "base/WorkingDirectory.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

ItemNameCheck CheckItemName(std::string_view name)
{
    if (name.empty())
        return ItemNameCheck::Empty;
    if (name.find(' ') != std::string_view::npos)
        return ItemNameCheck::HasSpace;
    if (name.find('/') != std::string_view::npos)
        return ItemNameCheck::HasSlash;
    if (name.front() == '.')
        return ItemNameCheck::Hidden;
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return ItemNameCheck::Control;
    if (name.size() > kMaxItemNameBytes)
        return ItemNameCheck::TooLong;
    return ItemNameCheck::Ok;
}

std::string ItemNameMessage(ItemNameCheck check, const std::string& kind)
{
    switch (check) {
    case ItemNameCheck::Empty:
        return "Empty " + kind + " name specified";
    case ItemNameCheck::HasSpace:
        return "You cannot specify spaces in a " + kind + " name";
    case ItemNameCheck::HasSlash:
        return "You cannot specify a / in a " + kind + " name";
    case ItemNameCheck::Hidden:
        return "A " + kind + " name cannot start with a .";
    case ItemNameCheck::Control:
        return "A " + kind + " name cannot hold tabs or other control characters";
    case ItemNameCheck::TooLong:
        return "A " + kind + " name has at most " + std::to_string(kMaxItemNameBytes) +
               " characters";
    case ItemNameCheck::Ok:
        break;
    }
    return "";
}

std::string SequenceDirectory()
{
    return WorkingDirectoryPath("Sequences");
}

std::string TourDirectory()
{
    return WorkingDirectoryPath("Tours");
}

std::string NamedFilePath(std::string_view directory, std::string_view name,
                          std::string_view extension)
{
    if (CheckItemName(name) != ItemNameCheck::Ok)
        return {};
    std::string path(directory);
    path += '/';
    path += name;
    path += extension;
    return path;
}

std::vector<std::string> ListNamedFiles(const std::string& directory, std::string_view extension,
                                        std::vector<std::string>* refused)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view file = entry->d_name;
        if (file.size() <= extension.size() ||
            file.substr(file.size() - extension.size()) != extension)
            continue;
        // Only files: a folder or a FIFO of that name is nothing to read.
        struct stat info {};
        const std::string path = directory + "/" + std::string(file);
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const std::string name(file.substr(0, file.size() - extension.size()));
        if (CheckItemName(name) == ItemNameCheck::Ok)
            names.push_back(name);
        else if (refused)
            refused->push_back(LogField(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string EnsureDirectory(const std::string& directory)
{
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        return directory + " is not a folder";
    }
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST)
        return "cannot create " + directory + ": " + std::strerror(errno);
    return {};
}

std::vector<TextLine> MeaningfulLines(std::string_view text)
{
    std::vector<TextLine> lines;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t comment = line.find('#');
        if (comment != std::string_view::npos)
            line = line.substr(0, comment);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(TextLine{number, std::string(line)});
    }
    return lines;
}

std::vector<std::string> BlankSeparatedFields(std::string_view text)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const size_t begin = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > begin)
            fields.emplace_back(text.substr(begin, at - begin));
    }
    return fields;
}

bool ParseCount(std::string_view field, int& value)
{
    if (field.empty() || field.size() > 9)
        return false;
    int result = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

std::optional<std::string> ReadNamedFile(const std::string& directory, std::string_view name,
                                         std::string_view extension, size_t limit)
{
    const std::string path = NamedFilePath(directory, name, extension);
    if (path.empty())
        return std::nullopt;
    return ReadRegularTextFile(path, limit);
}

std::string WriteNamedFile(const std::string& directory, std::string_view name,
                           std::string_view extension, const std::string& text,
                           const std::string& notAName)
{
    const std::string path = NamedFilePath(directory, name, extension);
    if (path.empty())
        return notAName;
    if (std::string error = EnsureDirectory(directory); !error.empty())
        return error;
    return ReplaceFileAtomically(path, text);
}

bool RemoveNamedFile(const std::string& directory, std::string_view name,
                     std::string_view extension)
{
    const std::string path = NamedFilePath(directory, name, extension);
    return !path.empty() && std::remove(path.c_str()) == 0;
}
