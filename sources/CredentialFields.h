#pragma once

// What the setup page's User and Password fields mean for a row.
// Toolkit-free: the page's handlers wrap these.

#include <optional>
#include <string>

#include "sources/Credentials.h"
#include "sources/SourceTable.h"

// Device types and stream URLs talk to a server that may ask for a password;
// a local file and the demo do not (a URL given as a local file's path takes
// what its URL holds, as the fields are off for that type).
bool TypeTakesCredentialFields(int32_t type);

// The row's address without any "user:password@", as the page shows it, and
// what that held. Only stream URLs and URLs given as a local file's path are
// split: a device address or a file path keeps every character.
AddressCredentials ShownAddress(const SourceEntry& row);

// What Apply keeps: the address for the sources file and the credentials
// for the store. Credentials typed into the address win; else the fields:
// `typedPassword` is empty when the field still holds the placeholder of a
// kept password, which then stays. Types without credential fields keep none
// besides those of their URL.
AddressCredentials CredentialsToApply(int32_t type, const std::string& typedAddress,
                                      const std::string& user,
                                      const std::optional<std::string>& typedPassword,
                                      const Credentials& kept);
