#include "bus/BusSettings.h"

#include "bus/BusNames.h"

#include <charconv>

namespace {

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool IsV6Char(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr size_t kHostMax = 253;

} // namespace

std::optional<BrokerAddress> ParseBrokerAddress(std::string_view text, bool tls, std::string& error)
{
    text = Trimmed(text);
    BrokerAddress address;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1) {
            error = "the broker's address is not host:port";
            return std::nullopt;
        }
        const std::string_view host = text.substr(1, close - 1);
        for (const char c : host)
            if (!IsV6Char(c)) {
                error = "the broker's address is not host:port";
                return std::nullopt;
            }
        address.host = std::string(host);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "the broker's address is not host:port";
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                error = "the broker's port is missing";
                return std::nullopt;
            }
        }
    } else {
        const size_t colon = text.rfind(':');
        const std::string_view host = text.substr(0, colon);
        if (host.empty() || host.size() > kHostMax) {
            error = "the broker's host is missing or too long";
            return std::nullopt;
        }
        for (const char c : host)
            if (!IsHostChar(c)) {
                error = "the broker's host may hold letters, digits, '.', '-' and '_' only";
                return std::nullopt;
            }
        address.host = std::string(host);
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) {
                error = "the broker's port is missing";
                return std::nullopt;
            }
        }
    }
    address.port = tls ? kMqttTlsPort : kMqttPort;
    if (!port.empty()) {
        int value = 0;
        const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (failure != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            error = "the broker's port must be 1..65535";
            return std::nullopt;
        }
        address.port = value;
    }
    return address;
}

std::string CheckBusSettings(const BusSettings& given)
{
    const BusSettings settings = NormalisedBusSettings(given);
    if (!settings.On())
        return {};
    std::string error;
    if (!ParseBrokerAddress(settings.broker, settings.tls, error))
        return error;
    if (!IsBusName(settings.wall))
        return "the wall's name may hold letters, digits, '-', '_' and '.' only (at most 64)";
    if (!IsBusName(settings.node))
        return "the node's name may hold letters, digits, '-', '_' and '.' only (at most 64)";
    for (const char c : settings.user)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the user name may not hold control characters";
    if (settings.user.size() > 256)
        return "the user name is too long";
    return {};
}

BusSettings NormalisedBusSettings(BusSettings settings)
{
    settings.broker = std::string(Trimmed(settings.broker));
    settings.wall = std::string(Trimmed(settings.wall));
    settings.node = std::string(Trimmed(settings.node));
    settings.user = std::string(Trimmed(settings.user));
    settings.caFile = std::string(Trimmed(settings.caFile));
    if (settings.wall.empty())
        settings.wall = kDefaultWallName;
    if (settings.node.empty())
        settings.node = DefaultNodeName();
    return settings;
}

WallRole StoredWallRole(std::string_view text)
{
    text = Trimmed(text);
    const std::string_view node = WallRoleWord(WallRole::Node);
    if (text.size() != node.size())
        return WallRole::Console;
    for (size_t i = 0; i < node.size(); ++i)
        if ((text[i] | 0x20) != node[i])
            return WallRole::Console;
    return WallRole::Node;
}

std::string BrokerText(const BrokerAddress& address)
{
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}
