#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The most any of the program's text files (sources, protocol table,
// settings) may hold: 64 source lines with addresses as long as a path can be
// take about 260 KB, the others a few KB.
constexpr size_t kTextFileLimit = size_t(1) << 20;

// The content of the text file at `path`, read so that no name in the working
// directory can stall or swamp the program: only a regular file (or a link to
// one) is read; a FIFO, a device, a socket or a folder of that name counts as
// a missing file, and opening never waits for a writer. At most `limit` bytes
// are read; a longer file keeps only its whole lines within them.
// Empty when there is no such file or it cannot be read. Anything other than
// a plain missing file leaves a line on stderr.
std::optional<std::string> ReadRegularTextFile(const std::string& path,
                                               size_t limit = kTextFileLimit);
