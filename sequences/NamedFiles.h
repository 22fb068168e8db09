#pragma once

// The folders of named files beside the presets: "Sequences" (one
// "<name>.sequence" a sequence) and "Tours" (one "<name>.tour" a tour) in
// the working directory. Their names become file names, tile labels and log
// lines, so they are held to strict rules: no name ever reaches a file
// outside its folder. Toolkit-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is wrong with a name, first failing rule first.
enum class ItemNameCheck {
    Ok,
    Empty,    // nothing typed
    HasSpace, // a space (as preset names refuse)
    HasSlash, // "/", which would name another folder
    Hidden,   // starts with ".": hidden, and "." and ".." name folders
    Control,  // a control character (tabs and line ends included)
    TooLong,  // more than kMaxItemNameBytes
};
constexpr size_t kMaxItemNameBytes = 100;
ItemNameCheck CheckItemName(std::string_view name);
// The message the page shows for a failed check, for "sequence" or "tour".
std::string ItemNameMessage(ItemNameCheck check, const std::string& kind);

// The working directory as it is now, followed by "/Sequences" or "/Tours".
std::string SequenceDirectory();
std::string TourDirectory();
constexpr const char kSequenceExtension[] = ".sequence";
constexpr const char kTourExtension[] = ".tour";

// directory + "/" + name + extension; empty when `name` breaks a rule.
std::string NamedFilePath(std::string_view directory, std::string_view name,
                          std::string_view extension);

// The names of the regular files "<name><extension>" of `directory`, sorted;
// files whose name breaks a rule are left out and named in `refused` (their
// names escaped). A missing folder lists nothing.
std::vector<std::string> ListNamedFiles(const std::string& directory, std::string_view extension,
                                        std::vector<std::string>* refused = nullptr);

// Makes `directory` unless it exists; an empty string on success, else what
// failed.
std::string EnsureDirectory(const std::string& directory);

// The text of the named file, read as a hand-edited file is: a regular file
// only, at most `limit` bytes; nothing for a name that breaks the rules, a
// missing file or anything else at its name.
std::optional<std::string> ReadNamedFile(const std::string& directory, std::string_view name,
                                         std::string_view extension, size_t limit);
// Writes it by the atomic replacement, making the folder when missing. Empty
// on success, else what failed; `notAName` for a name that breaks the rules.
std::string WriteNamedFile(const std::string& directory, std::string_view name,
                           std::string_view extension, const std::string& text,
                           const std::string& notAName);
// Removes it; false when there was nothing to remove or it could not be.
bool RemoveNamedFile(const std::string& directory, std::string_view name,
                     std::string_view extension);

// The lines of a hand-edited file: each without its line end (a CR before
// the LF goes too), with what follows a "#" and the blanks (spaces, tabs)
// around it cut; numbered from 1. Empty lines are left out.
struct TextLine {
    int number = 0;
    std::string text;
};
std::vector<TextLine> MeaningfulLines(std::string_view text);
// `text` split at runs of blanks.
std::vector<std::string> BlankSeparatedFields(std::string_view text);
// A whole number of decimal digits without a sign, at most 9 of them.
bool ParseCount(std::string_view field, int& value);
