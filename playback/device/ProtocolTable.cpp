#include "playback/device/ProtocolTable.h"

#include "base/RegularFile.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace device {

namespace {

// Bounds that keep a hand-edited or hostile file from costing much.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 4096;

template <typename T> bool ParseDecimal(const std::string& text, T& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    return ec == std::errc() && ptr == end;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        if (word[0] == '#')
            break; // the rest of the line is a comment
        words.push_back(word);
    }
    return words;
}

bool ParseLine(const std::string& line, ProtocolEntry& entry)
{
    std::vector<std::string> words = SplitWords(line);
    if (words.size() != 4 && words.size() != 5)
        return false;
    // A second template is a URL too; anything else is a mistyped line.
    if (words.size() == 5 && words[4].find("://") == std::string::npos)
        return false;
    uint32_t port = 0;
    if (!ParseDecimal(words[0], entry.code) || !ParseTransport(words[1], entry.transport) ||
        !ParseDecimal(words[2], port) || port == 0 || port > 65535)
        return false;
    entry.defaultPort = static_cast<uint16_t>(port);
    entry.urlTemplate = words[3];
    entry.subStreamTemplate = words.size() == 5 ? words[4] : std::string();
    return true;
}

} // namespace

bool ParseTransport(const std::string& name, Transport& transport)
{
    static const std::pair<const char*, Transport> kNames[] = {
        {"rtsp", Transport::Rtsp},
        {"rtsp-udp", Transport::RtspUdp},
        {"http-mjpeg", Transport::HttpMjpeg},
        {"udp-ts", Transport::UdpTs},
    };
    for (const auto& [text, value] : kNames) {
        if (name == text) {
            transport = value;
            return true;
        }
    }
    return false;
}

ProtocolTable ProtocolTable::Parse(std::istream& in)
{
    ProtocolTable table;
    size_t total = 0;
    std::string line;
    while (total < kMaxFileBytes && std::getline(in, line)) {
        total += line.size() + 1;
        if (line.size() > kMaxLineBytes)
            continue;
        ProtocolEntry entry;
        if (ParseLine(line, entry))
            table.m_entries.emplace(entry.code, std::move(entry)); // keeps the first
    }
    return table;
}

ProtocolTable ProtocolTable::ParseText(const std::string& text)
{
    std::istringstream in(text);
    return Parse(in);
}

ProtocolTable ProtocolTable::Load(const std::string& path)
{
    const std::optional<std::string> text = ReadRegularTextFile(path);
    if (!text)
        return ProtocolTable();
    return ParseText(*text);
}

const ProtocolEntry* ProtocolTable::Find(uint32_t code) const
{
    auto it = m_entries.find(code);
    return it == m_entries.end() ? nullptr : &it->second;
}

const std::string& UrlTemplateFor(const ProtocolEntry& entry, bool subStream)
{
    return subStream && !entry.subStreamTemplate.empty() ? entry.subStreamTemplate
                                                         : entry.urlTemplate;
}

std::string ExpandUrlTemplate(const std::string& urlTemplate, const std::string& ip, int port,
                              int channel)
{
    const std::pair<std::string, std::string> kFields[] = {
        {"{ip}", ip},
        {"{port}", std::to_string(port)},
        {"{channel}", std::to_string(channel)},
    };
    std::string out;
    size_t i = 0;
    while (i < urlTemplate.size()) {
        bool replaced = false;
        for (const auto& [name, value] : kFields) {
            if (urlTemplate.compare(i, name.size(), name) == 0) {
                out += value;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += urlTemplate[i++];
    }
    return out;
}

std::string FormatIpv4(uint32_t networkOrder)
{
    // Network order means the first byte in memory is the first number.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&networkOrder);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

bool IsMulticastIpv4(uint32_t networkOrder)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&networkOrder);
    return (bytes[0] & 0xF0) == 0xE0;
}

} // namespace device
