// Feeds arbitrary bytes to the sources file reader and checks that what the
// writer makes of the result reads back to the same rows and the same text.

#include "sources/SourcesFile.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    SourceTable first;
    const std::vector<int> loaded = ReadSourcesText(input, first);
    for (int n = 0; n < kSourceCount; ++n) {
        const bool wasLoaded = std::find(loaded.begin(), loaded.end(), n) != loaded.end();
        Require(wasLoaded == (first[n].used != 0));
    }

    const std::string written = FormatSources(first);
    SourceTable second;
    Require(ReadSourcesText(written, second) == loaded);
    for (int n = 0; n < kSourceCount; ++n) {
        Require(first[n].used == second[n].used);
        Require(first[n].type == second[n].type);
        Require(first[n].channel == second[n].channel);
        Require(first[n].address == second[n].address);
    }
    Require(FormatSources(second) == written);
    return 0;
}
