#include "SkeinwellRuntime/Secrets/Keyring.hpp"

#include "SkeinwellRuntime/Secrets/Keychain.hpp"

namespace skeinwell {

std::optional<std::string> SecretServiceKeyring::read(const std::string& account, bool mayUnlock)
{
    return mayUnlock ? Keychain::read(account) : Keychain::readIfUnlocked(account);
}

void SecretServiceKeyring::write(std::string_view value, const std::string& account)
{
    Keychain::write(value, account);
}

void SecretServiceKeyring::remove(const std::string& account) { Keychain::remove(account); }

} // namespace skeinwell
