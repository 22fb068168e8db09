#pragma once

// The user name and password a camera or stream server asks for. They live
// in a secret store (sources/SecretStore.h), never in the sources file, and
// reach the stream elements as properties, never inside a URL.

#include <string>

struct Credentials {
    std::string user;
    std::string password;

    bool Empty() const { return user.empty() && password.empty(); }
    bool operator==(const Credentials& other) const
    {
        return user == other.user && password == other.password;
    }
    bool operator!=(const Credentials& other) const { return !(*this == other); }
};

// An address with the "user[:password]@" before its host taken out.
struct AddressCredentials {
    std::string address;     // the address without them
    Credentials credentials; // empty when it held none
};

// Splits "scheme://user:password@host/..." and, without a scheme,
// "user:password@host/...": the credentials end at the last '@' before the
// first '/', '?' or '#' after the host's start; the password is what follows
// the first ':' of them. Percent escapes in them are decoded. An address
// without an '@' there comes back as it is.
AddressCredentials SplitAddressCredentials(const std::string& address);

// True when `address` is a URL with a scheme other than file: (one that a
// server answers).
bool IsNetworkUrl(const std::string& address);

// Percent-encodes every byte outside letters, digits and "-._~", so the
// result holds no white space and no separator of a line-based file.
std::string PercentEncoded(const std::string& text);
// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& text);
