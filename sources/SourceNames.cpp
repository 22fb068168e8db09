#include "sources/SourceNames.h"

#include "base/LogText.h"

namespace {

constexpr const char* kSeparator = " \xC2\xB7 ";
constexpr const char* kWhiteSpace = " \t\r\n\v\f";

std::string_view Trimmed(std::string_view text)
{
    const size_t start = text.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(kWhiteSpace);
    return text.substr(start, end - start + 1);
}

bool IsContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The first `count` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, size_t count)
{
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if (IsContinuationByte(text[at]))
            continue;
        if (seen == count)
            break;
        ++seen;
    }
    return text.substr(0, at);
}

} // namespace

std::string SourceName(const SourceTable* table, int64_t n)
{
    if (!table || !IsSourceNumber(n))
        return {};
    return table->names[static_cast<size_t>(n)];
}

std::string SourceName(int64_t n)
{
    return SourceName(g_sourceTable, n);
}

std::string SourceListLabel(int n, const std::string& name)
{
    if (name.empty())
        return "Source " + std::to_string(n);
    return std::to_string(n) + kSeparator + name;
}

std::string SourceListLabel(int n)
{
    return SourceListLabel(n, SourceName(n));
}

std::string SourceTitle(int n, const std::string& name)
{
    std::string title = "Source " + std::to_string(n);
    if (!name.empty())
        title += kSeparator + name;
    return title;
}

size_t CharacterCount(std::string_view text)
{
    size_t count = 0;
    for (char byte : text)
        count += IsContinuationByte(byte) ? 0 : 1;
    return count;
}

CheckedName CheckSourceName(std::string_view text)
{
    CheckedName checked;
    if (!IsUtf8(text)) {
        checked.problem = CheckedName::Problem::NotUtf8;
        return checked;
    }
    const std::string_view trimmed = Trimmed(text);
    std::string shown = EscapeControls(trimmed);
    if (CharacterCount(shown) > kSourceNameMaxCharacters) {
        checked.problem = CheckedName::Problem::TooLong;
        return checked;
    }
    checked.escaped = shown != trimmed;
    checked.name = std::move(shown);
    return checked;
}

std::string TypedSourceName(std::string_view typed)
{
    const std::string shown = EscapeControls(Trimmed(typed));
    // Cut where it was cut, the name may end in white space again.
    return std::string(Trimmed(FirstCharacters(shown, kSourceNameMaxCharacters)));
}
