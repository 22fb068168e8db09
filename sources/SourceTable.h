#pragma once

#include <array>
#include <cstdint>
#include <string>

// One configured source. A free row (used == 0) keeps the values it last had.
struct SourceEntry {
    int32_t used = 0;
    int32_t type = 0;
    int32_t channel = 0;
    std::string address;
};

constexpr int kSourceCount = 64;

// The operator's names of the sources ("Gate north"), by source number;
// empty for a source without one (sources/SourceNames.h has the rules).
using SourceNames = std::array<std::string, kSourceCount>;

// The 64 source rows, addressed by source number 0..63.
struct SourceTable {
    std::array<SourceEntry, kSourceCount> rows;
    // Beside the rows, not in them: the sources file never holds a name, and
    // what a stream worker copies of a row has none.
    SourceNames names;

    SourceEntry& operator[](int n) { return rows[static_cast<size_t>(n)]; }
    const SourceEntry& operator[](int n) const { return rows[static_cast<size_t>(n)]; }
};

// The one range test for a source number that comes from outside the table
// (a file line, a panel's stored number, a menu item): 0..63, taken unsigned.
constexpr bool IsSourceNumber(int64_t n)
{
    return n >= 0 && n < kSourceCount;
}

// True when n names a row of the table that holds a configured source.
bool IsUsedSource(const SourceTable* table, int64_t n);

// Source type codes; the first 18 are the entries of the type choice.
enum SourceType : int32_t {
    SourceTypeNone = 0,
    SourceTypeLocalFile = 16,
    SourceTypeOpenGLDemo = 17,
    SourceTypeStreamUrl = 18,
};
constexpr int kSourceTypeChoiceCount = 18;

// Caption of a type code as the type choice shows it; empty for codes
// without a caption (18 and anything outside 0..17).
const char* SourceTypeCaption(int32_t type);

// The application's table: created at start-up, freed by the main window's close.
extern SourceTable* g_sourceTable;
