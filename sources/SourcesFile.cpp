#include "sources/SourcesFile.h"

#include "base/AtomicFile.h"
#include "base/LeadingInteger.h"
#include "base/RegularFile.h"
#include "base/WorkingDirectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLineFormat = "%8d %8d %8d %8d %8d %100s\n";

// Splits off the next run of non-space characters of `rest`, skipping the
// spaces before it; empty when only spaces remain.
std::string_view NextField(std::string_view& rest)
{
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

// Whether the leading-integer rule finds digits in `field` at all.
bool StartsWithNumber(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        ++i;
    return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

std::string_view TrimAddress(std::string_view text)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos)
        return {};
    text = text.substr(0, end + 1);
    return text.substr(text.find_first_not_of(' '));
}

} // namespace

std::optional<SourcesLine> ParseSourcesLine(std::string_view line)
{
    // The file is 8-bit C text: a NUL byte ends what a line says.
    line = line.substr(0, line.find('\0'));

    std::string_view rest = line;
    const std::string_view numberField = NextField(rest);
    const std::string_view typeField = NextField(rest);
    const std::string_view channelField = NextField(rest);
    NextField(rest);
    const std::string_view fifthField = NextField(rest);
    const std::string_view address = TrimAddress(rest);
    if (fifthField.empty() || address.empty())
        return std::nullopt;

    // A first field without digits is stray text, not source 0.
    if (!StartsWithNumber(numberField))
        return std::nullopt;
    const int32_t number = ParseLeadingInteger(numberField);
    if (!IsSourceNumber(number))
        return std::nullopt;

    SourcesLine parsed;
    parsed.number = number;
    parsed.type = ParseLeadingInteger(typeField);
    parsed.channel = ParseLeadingInteger(channelField);
    parsed.address.assign(address);
    return parsed;
}

std::vector<int> ReadSources(std::istream& in, SourceTable& table)
{
    bool loaded[kSourceCount] = {};
    std::string line;
    while (std::getline(in, line)) {
        std::optional<SourcesLine> parsed = ParseSourcesLine(line);
        if (!parsed)
            continue;
        SourceEntry& row = table[parsed->number];
        row.used = 1;
        row.type = parsed->type;
        row.channel = parsed->channel;
        row.address = std::move(parsed->address);
        loaded[parsed->number] = true;
    }
    std::vector<int> numbers;
    for (int n = 0; n < kSourceCount; ++n) {
        if (loaded[n])
            numbers.push_back(n);
    }
    return numbers;
}

std::vector<int> ReadSourcesText(std::string_view text, SourceTable& table)
{
    std::istringstream in{std::string(text)};
    return ReadSources(in, table);
}

std::string FormatSourcesLine(int n, const SourceEntry& entry)
{
    const char* address = entry.address.c_str();
    const int length = std::snprintf(nullptr, 0, kLineFormat, n, entry.type, entry.channel,
                                     entry.channel, entry.channel, address);
    if (length <= 0)
        return {};
    std::string line(static_cast<size_t>(length), '\0');
    std::snprintf(line.data(), line.size() + 1, kLineFormat, n, entry.type, entry.channel,
                  entry.channel, entry.channel, address);
    return line;
}

std::string FormatSources(const SourceTable& table)
{
    std::string text;
    for (int n = 0; n < kSourceCount; ++n) {
        if (table[n].used != 0)
            text += FormatSourcesLine(n, table[n]);
    }
    return text;
}

std::vector<int> LoadSourcesFrom(const std::string& path, SourceTable& table)
{
    const std::optional<std::string> text = ReadRegularTextFile(path);
    if (!text)
        return {};
    return ReadSourcesText(*text, table);
}

std::string SaveSourcesTo(const std::string& requestedPath, const SourceTable& table)
{
    return ReplaceFileThroughLink(requestedPath, FormatSources(table));
}

std::string SourcesFilePath()
{
    return WorkingDirectoryPath("sources.pxw");
}
