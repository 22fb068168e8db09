#pragma once

// The names file "sources.names": one text line per named source, in
// ascending source number, "<number> <name>\n" (the reader also takes a tab
// after the number). It sits beside the sources file, which it leaves alone:
// a program that knows no names reads the sources as before. Toolkit-free.

#include <string>
#include <string_view>
#include <vector>

#include "sources/SourceTable.h"

// The most a names file is read of: 64 names of 64 characters, each written
// visibly as it may be, take about 42 KB.
constexpr size_t kNamesFileLimit = size_t(64) << 10;

// What reading a names file did.
struct NamesRead {
    // The numbers of the sources named, ascending, each once.
    std::vector<int> named;
    // One line for the log per line that was skipped or changed, saying
    // which and why ("sources.names line 3: skipped, ..."); past the first
    // 16, one line that counts the rest.
    std::vector<std::string> problems;
};

// Applies every line of `text` to `names` in file order. A line is the
// source number (decimal digits, 0..63, white space before it allowed), one
// space or tab, and the name: the rest of the line, checked as
// CheckSourceName checks it (white space around it taken off, control
// characters written visibly). Blank lines, and a byte order mark that
// begins the file, are passed over. A line that
// names no source, has no name, holds bytes that are not UTF-8 or a name
// longer than 64 characters is skipped; a later line for the same source
// wins. Either way the line is reported.
NamesRead ReadSourceNames(std::string_view text, SourceNames& names);

// The whole file for `names`: a line per source with a name, ascending; an
// empty string when none has one.
std::string FormatSourceNames(const SourceNames& names);

// Reads the file at `path` into `names` under the rules of the sources file:
// only a regular file (or a link to one), never waiting on a FIFO, at most
// kNamesFileLimit bytes, whole lines only. A file that cannot be read names
// nothing.
NamesRead LoadSourceNamesFrom(const std::string& path, SourceNames& names);

// Replaces the file at `path` (the file it points to, when it is a link)
// with FormatSourceNames(names) atomically: the path holds either the old
// file or all of the new one. Returns an empty string on success, else what
// failed; the old file is then untouched.
std::string SaveSourceNamesTo(const std::string& path, const SourceNames& names);

// The working directory as it is now, followed by "/sources.names".
std::string SourceNamesFilePath();
