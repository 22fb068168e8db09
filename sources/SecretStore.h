#pragma once

// Where the credentials of the sources are kept: the desktop's Secret
// Service when one answers, else a private file in the configuration
// directory (a wall PC without a desktop session). Toolkit-free. Calls block
// their thread for at most a few seconds.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sources/Credentials.h"

// The key under which the message bus's user and password are kept: not a
// source number, so no source can take its place.
inline constexpr int kBusSecretKey = 1000;

// Whether `key` names something a store keeps: a source number or the bus.
bool IsSecretKey(long key);

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // What the log calls the store.
    virtual std::string Name() const = 0;
    // The credentials kept for the source; empty when there are none or the
    // store cannot be read.
    virtual std::optional<Credentials> Lookup(int source) = 0;
    // Replaces what is kept for the source. False when the store failed;
    // `error` then says why (never with the secret).
    virtual bool Save(int source, const std::string& address, const Credentials& credentials,
                      std::string& error) = 0;
    virtual bool Remove(int source, std::string& error) = 0;
};

// The program's name among the Secret Service's items.
inline constexpr const char* kSecretProgramName = "pxw-manager";
inline constexpr const char* kSecretSchemaName = "org.pxw-manager.SourceCredentials";

// The Secret Service of the session bus, one item per source in its default
// collection. Null when there is no session bus, no service answers within
// `wait`, or its default collection is missing or locked (unlocking would
// ask the user through a prompt nobody may be there to answer).
std::unique_ptr<SecretStore> OpenSecretServiceStore(std::chrono::milliseconds wait);

// A file of lines "number user password address", each field
// percent-encoded, mode 0600, replaced atomically at each change. Only a
// regular file at that name is read or replaced: a symbolic link, a FIFO or
// anything else there is left alone and reported in the log (once): lookups
// find nothing, saving fails, removing has nothing to remove. A file open to
// others is made private, with a line in the log.
std::unique_ptr<SecretStore> OpenCredentialsFileStore(const std::string& path);

// $XDG_CONFIG_HOME/pxw-manager/credentials (~/.config when unset).
std::string CredentialsFilePath();

// The Secret Service when it answers within a second or two, else the file.
// Writes one line to the program's log saying which.
std::unique_ptr<SecretStore> OpenSecretStore();
