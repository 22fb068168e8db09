#pragma once

// The sources file "sources.pxw": one text line per used row of the source
// table, in ascending source number, each written with
// "%8d %8d %8d %8d %8d %100s\n" from (number, type, channel, channel,
// channel, address). Toolkit-free: the setup page wraps these functions.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/SourceTable.h"

// One line of the file as the reader understands it.
struct SourcesLine {
    int number = 0;
    int32_t type = 0;
    int32_t channel = 0;
    std::string address;
};

// Reads one line (without its line feed). Fields are separated by runs of
// spaces; numbers follow the leading-integer rule; fields 4 and 5 (the
// repeated channel) are read past; the address is the rest of the line
// without its leading spaces and trailing white space. Text after a NUL byte
// is not part of the line. Empty when the line has fewer than six fields, or
// when its first field is not a number or lies outside 0..63.
std::optional<SourcesLine> ParseSourcesLine(std::string_view line);

// Applies every well-formed line of `in` to `table` in file order (a later
// line for the same number wins), marking each such row used. Lines of any
// length are read whole; malformed lines are skipped without touching the
// table. Returns the numbers of the rows filled, ascending, each once.
std::vector<int> ReadSources(std::istream& in, SourceTable& table);
std::vector<int> ReadSourcesText(std::string_view text, SourceTable& table);

// One line of the file for row n, line feed included.
std::string FormatSourcesLine(int n, const SourceEntry& entry);
// The whole file for `table`: the lines of its used rows, ascending; an
// empty string when no row is used.
std::string FormatSources(const SourceTable& table);

// Reads the file at `path` into `table`. A file that cannot be opened loads
// nothing (an empty result).
std::vector<int> LoadSourcesFrom(const std::string& path, SourceTable& table);

// Replaces the file at `path` with FormatSources(table) so that the file is
// always either the old one or the new one, whatever happens meanwhile: the
// text goes to a temporary file in the same directory, is flushed to disk,
// and is then renamed over `path`. The result keeps the permissions of the
// file it replaces; a new file gets 0666 reduced by the file-creation mask,
// as a file the program creates does. Returns an
// empty string on success, else a description of what failed; the old file
// is then untouched.
std::string SaveSourcesTo(const std::string& path, const SourceTable& table);

// The working directory as it is now, followed by "/sources.pxw".
std::string SourcesFilePath();
