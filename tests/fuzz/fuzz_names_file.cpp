// Feeds arbitrary bytes to the names file reader and checks that every name
// it keeps passes the rules, and that what the writer makes of them reads
// back to the same names, without a problem and to the same text.

#include "sources/NamesFile.h"
#include "sources/SourceNames.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    SourceNames first;
    const NamesRead read = ReadSourceNames(input, first);
    Require(read.problems.size() <= 17);
    for (int n = 0; n < kSourceCount; ++n) {
        const std::string& name = first[n];
        Require(CharacterCount(name) <= kSourceNameMaxCharacters);
        Require(CheckSourceName(name).name == name);
        Require(name.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }

    const std::string written = FormatSourceNames(first);
    SourceNames second;
    const NamesRead again = ReadSourceNames(written, second);
    Require(again.problems.empty());
    Require(again.named == read.named);
    Require(second == first);
    Require(FormatSourceNames(second) == written);
    return 0;
}
