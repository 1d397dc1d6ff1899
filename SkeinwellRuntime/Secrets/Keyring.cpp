#include "SkeinwellRuntime/Secrets/Keyring.hpp"

#include "SkeinwellRuntime/Secrets/Keychain.hpp"
#include "SkeinwellRuntime/Secrets/SecretServiceWatch.hpp"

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

std::unique_ptr<KeyringWatch> SecretServiceKeyring::watch(std::function<void()> changed)
{
    return std::make_unique<SecretServiceWatch>(std::move(changed));
}

} // namespace skeinwell
