#include "sources/CredentialFields.h"

namespace {

bool SplitsAddress(int32_t type, const std::string& address)
{
    return type == SourceTypeStreamUrl || (type == SourceTypeLocalFile && IsNetworkUrl(address));
}

} // namespace

bool TypeTakesCredentialFields(int32_t type)
{
    return type != SourceTypeLocalFile && type != SourceTypeOpenGLDemo;
}

AddressCredentials ShownAddress(const SourceEntry& row)
{
    if (SplitsAddress(row.type, row.address))
        return SplitAddressCredentials(row.address);
    AddressCredentials shown;
    shown.address = row.address;
    return shown;
}

AddressCredentials CredentialsToApply(int32_t type, const std::string& typedAddress,
                                      const std::string& user,
                                      const std::optional<std::string>& typedPassword,
                                      const Credentials& kept)
{
    AddressCredentials applied;
    if (SplitsAddress(type, typedAddress))
        applied = SplitAddressCredentials(typedAddress);
    else
        applied.address = typedAddress;
    if (!applied.credentials.Empty() || !TypeTakesCredentialFields(type))
        return applied;
    applied.credentials.user = user;
    applied.credentials.password = typedPassword.value_or(kept.password);
    return applied;
}
