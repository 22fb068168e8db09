#pragma once

// The credentials of the sources as the program uses them: looked up in the
// secret store once per source and then kept in memory, so that starting a
// stream again (a retry, a layout change) does not ask the store again.
// User-interface thread.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sources/SecretStore.h"

class SourceCredentials {
  public:
    using StoreOpener = std::function<std::unique_ptr<SecretStore>()>;
    // The store is opened at the first call that needs it.
    explicit SourceCredentials(StoreOpener open);

    // What is kept for the source; empty when nothing is.
    Credentials For(int source);
    // Keeps `credentials` for the source (empty ones remove what was kept).
    // False when the store failed; `error` says why.
    bool Set(int source, const std::string& address, const Credentials& credentials,
             std::string& error);
    bool Remove(int source, std::string& error);

  private:
    SecretStore& Store();

    StoreOpener m_open;
    std::unique_ptr<SecretStore> m_store;
    std::map<int, Credentials> m_cache;
};

// The program's: opened with OpenSecretStore. ResetProgramCredentials drops
// the store and what is kept in memory (a new application object starts
// afresh, with the environment it finds).
SourceCredentials& ProgramCredentials();
void ResetProgramCredentials();
