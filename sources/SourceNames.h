#pragma once

// What a source's name may hold, and the texts that show a source by its
// number and name. Toolkit-free. A name is kept in the form these rules give
// it, so every screen and log line shows it as it is kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sources/SourceTable.h"

// Characters (not bytes) a name may hold.
constexpr size_t kSourceNameMaxCharacters = 64;

// The name of source `n` in the program's table ("Gate north"); empty when it
// has none, when `n` is no source number, and while there is no table.
// User-interface thread.
std::string SourceName(int64_t n);
std::string SourceName(const SourceTable* table, int64_t n);

// How source `n` is listed (the setup page's list, the Sources submenu):
// "3 · Gate north", or "Source 3" without a name.
std::string SourceListLabel(int n, const std::string& name);
std::string SourceListLabel(int n); // with SourceName(n)

// How a tile, a log line or a caption names source `n`: "Source 3 · Gate
// north", or "Source 3" without a name.
std::string SourceTitle(int n, const std::string& name);

// A name as the rules keep it.
struct CheckedName {
    enum class Problem {
        None,
        NotUtf8, // the text holds bytes that are not UTF-8
        TooLong, // more than kSourceNameMaxCharacters characters
    };
    std::string name;                // empty: no name
    Problem problem = Problem::None; // set: `name` is empty
    bool escaped = false;            // control characters were written visibly
};

// `text` as a name: white space around it taken off; control characters and
// the invisible ones that reorder or hide text written in a visible form
// ("\x1b", "\u202e", base/LogText.h). Refused, with an empty name: text that
// is not UTF-8, and a name longer than kSourceNameMaxCharacters once so
// written. Checking a kept name again changes nothing.
CheckedName CheckSourceName(std::string_view text);

// What the operator typed, as a name: checked as above, but a name that is
// too long keeps its first kSourceNameMaxCharacters characters and bytes
// that are not UTF-8 are written visibly, so typing never loses the name.
std::string TypedSourceName(std::string_view typed);

// The number of characters of UTF-8 text.
size_t CharacterCount(std::string_view text);
