#include "sources/Credentials.h"

#include <cctype>

namespace {

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where the host part starts: after "scheme://" when the address has a
// scheme, else at the start.
size_t AuthorityStart(const std::string& address)
{
    const size_t separator = address.find("://");
    if (separator == std::string::npos || separator == 0 ||
        !std::isalpha(static_cast<unsigned char>(address[0])))
        return 0;
    for (size_t i = 0; i < separator; ++i)
        if (!IsSchemeChar(address[i]))
            return 0;
    return separator + 3;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

AddressCredentials SplitAddressCredentials(const std::string& address)
{
    AddressCredentials split;
    const size_t start = AuthorityStart(address);
    const size_t end = address.find_first_of("/?#", start);
    const size_t authorityEnd = end == std::string::npos ? address.size() : end;
    // The last '@': a password may hold one of its own.
    const size_t at =
        authorityEnd == start ? std::string::npos : address.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < start) {
        split.address = address;
        return split;
    }
    const std::string userInfo = address.substr(start, at - start);
    const size_t colon = userInfo.find(':');
    split.credentials.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos)
        split.credentials.password = PercentDecoded(userInfo.substr(colon + 1));
    split.address = address.substr(0, start) + address.substr(at + 1);
    return split;
}

bool IsNetworkUrl(const std::string& address)
{
    const size_t start = AuthorityStart(address);
    if (start == 0)
        return false;
    std::string scheme = address.substr(0, start - 3);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme != "file";
}

std::string PercentEncoded(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
