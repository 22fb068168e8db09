#include "sources/SourceCredentials.h"

SourceCredentials::SourceCredentials(StoreOpener open) : m_open(std::move(open))
{
}

SecretStore& SourceCredentials::Store()
{
    if (!m_store)
        m_store = m_open();
    return *m_store;
}

Credentials SourceCredentials::For(int source)
{
    const auto cached = m_cache.find(source);
    if (cached != m_cache.end())
        return cached->second;
    const Credentials found = Store().Lookup(source).value_or(Credentials());
    m_cache[source] = found;
    return found;
}

bool SourceCredentials::Set(int source, const std::string& address, const Credentials& credentials,
                            std::string& error)
{
    if (credentials.Empty())
        return Remove(source, error);
    if (!Store().Save(source, address, credentials, error))
        return false;
    m_cache[source] = credentials;
    return true;
}

bool SourceCredentials::Remove(int source, std::string& error)
{
    if (!Store().Remove(source, error))
        return false;
    m_cache[source] = Credentials();
    return true;
}

namespace {

std::unique_ptr<SourceCredentials>& ProgramInstance()
{
    static std::unique_ptr<SourceCredentials> instance;
    return instance;
}

} // namespace

SourceCredentials& ProgramCredentials()
{
    std::unique_ptr<SourceCredentials>& instance = ProgramInstance();
    if (!instance)
        instance = std::make_unique<SourceCredentials>([] { return OpenSecretStore(); });
    return *instance;
}

void ResetProgramCredentials()
{
    ProgramInstance().reset();
}
