#include "sources/NamesFile.h"

#include "base/AtomicFile.h"
#include "base/LogText.h"
#include "base/RegularFile.h"
#include "base/WorkingDirectory.h"
#include "sources/SourceNames.h"

#include <optional>

namespace {

constexpr const char* kFileName = "sources.names";
// Enough of a skipped line for the log to show which it was.
constexpr size_t kQuotedLineCap = 80;
// Lines reported one by one; a file of nothing but bad lines gets a count
// for the rest instead of a line in the log for each.
constexpr size_t kReportedLines = 16;

// What one line says: a source number and the text after its separator.
struct NameLine {
    int number = 0;
    std::string_view text;
};

// Empty when the line does not begin with a source number followed by a
// space, a tab or its end; `why` then says what is wrong.
std::optional<NameLine> SplitNameLine(std::string_view line, std::string& why)
{
    size_t at = line.find_first_not_of(" \t");
    const size_t digitsFrom = at;
    long number = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        // More digits than any source number has cannot name one.
        if (at - digitsFrom >= 3) {
            why = "its source number is not one of 0..63";
            return std::nullopt;
        }
        number = number * 10 + (line[at] - '0');
    }
    if (at == digitsFrom || (at < line.size() && line[at] != ' ' && line[at] != '\t')) {
        why = "it does not begin with a source number";
        return std::nullopt;
    }
    if (!IsSourceNumber(number)) {
        why = "its source number is not one of 0..63";
        return std::nullopt;
    }
    return NameLine{static_cast<int>(number), at < line.size() ? line.substr(at + 1) : ""};
}

std::string Where(size_t lineNumber)
{
    return std::string(kFileName) + " line " + std::to_string(lineNumber) + ": ";
}

std::string Skipped(size_t lineNumber, std::string_view line, const std::string& why)
{
    return Where(lineNumber) + "skipped, " + why + ": \"" + LogField(line, kQuotedLineCap) + "\"";
}

} // namespace

NamesRead ReadSourceNames(std::string_view text, SourceNames& names)
{
    NamesRead read;
    size_t unlisted = 0;
    const auto report = [&](std::string problem) {
        if (read.problems.size() < kReportedLines)
            read.problems.push_back(std::move(problem));
        else
            ++unlisted;
    };
    bool named[kSourceCount] = {};
    size_t lineNumber = 0;
    // Some editors start a UTF-8 file with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1); // written on another system
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;

        std::string why;
        const std::optional<NameLine> split = SplitNameLine(line, why);
        if (!split) {
            report(Skipped(lineNumber, line, why));
            continue;
        }
        const CheckedName checked = CheckSourceName(split->text);
        if (checked.problem == CheckedName::Problem::NotUtf8) {
            report(Skipped(lineNumber, line, "its name is not UTF-8 text"));
            continue;
        }
        if (checked.problem == CheckedName::Problem::TooLong) {
            report(Skipped(lineNumber, line,
                           "its name is longer than " + std::to_string(kSourceNameMaxCharacters) +
                               " characters"));
            continue;
        }
        if (checked.name.empty()) {
            report(Skipped(lineNumber, line, "it holds no name"));
            continue;
        }
        if (named[split->number])
            report(Where(lineNumber) + "source " + std::to_string(split->number) +
                   " is named a second time; this later name holds");
        if (checked.escaped)
            report(Where(lineNumber) + "the name of source " + std::to_string(split->number) +
                   " holds control characters; they are kept written out");
        names[static_cast<size_t>(split->number)] = checked.name;
        named[split->number] = true;
    }
    for (int n = 0; n < kSourceCount; ++n) {
        if (named[n])
            read.named.push_back(n);
    }
    if (unlisted > 0)
        read.problems.push_back(std::string(kFileName) + ": " + std::to_string(unlisted) +
                                " more lines like these are not listed");
    return read;
}

std::string FormatSourceNames(const SourceNames& names)
{
    std::string text;
    for (int n = 0; n < kSourceCount; ++n) {
        // Checked again, so that nothing put into the table by other means
        // can end its line early or make one of its own.
        const std::string name = CheckSourceName(names[static_cast<size_t>(n)]).name;
        if (!name.empty())
            text += std::to_string(n) + " " + name + "\n";
    }
    return text;
}

NamesRead LoadSourceNamesFrom(const std::string& path, SourceNames& names)
{
    const std::optional<std::string> text = ReadRegularTextFile(path, kNamesFileLimit);
    if (!text)
        return {};
    return ReadSourceNames(*text, names);
}

std::string SaveSourceNamesTo(const std::string& path, const SourceNames& names)
{
    return ReplaceFileThroughLink(path, FormatSourceNames(names));
}

std::string SourceNamesFilePath()
{
    return WorkingDirectoryPath(kFileName);
}
