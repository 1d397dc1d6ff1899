#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellCore/BundleInfo.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell::fixtures {

// The maker's service as the model's tests configure it, and its owner.
inline constexpr std::string_view serviceURL = "https://ai.example.com";
inline constexpr std::string_view serviceOwner = "owner@example.com";
inline const std::string serviceToken = "tvn_" + std::string(43, 'T');

inline BundleInfo serviceBundle(std::string_view url = serviceURL)
{
    BundleInfo bundle;
    bundle.aiServiceURL = url;
    bundle.aiServiceModel = "service-model";
    bundle.aiServiceTokenPrefix = "tvn_";
    return bundle;
}

// The keyring account of the session token, and the prefix of the
// account's settings keys.
inline std::string serviceAccount()
{
    return AIServiceConfiguration(serviceURL, "service-model", "tvn_").credentialAccount();
}

// What start-up reads of an earlier sign-in: the address and an expiry
// `secondsLeft` from now.
inline void rememberServiceSession(AppModelPlatform& platform, std::string_view email, double secondsLeft)
{
    platform.settings.writeString(serviceAccount() + ".email", std::string(email));
    platform.settings.writeDouble(serviceAccount() + ".expires", platform.clock.now().unixSeconds() + secondsLeft);
}

// The loaded history of `url` and `email` under the platform's storage
// root, where the model opens it too.
inline std::shared_ptr<LocalStore> historyStore(
    AppModelPlatform& platform, const std::optional<std::string>& url, const std::optional<std::string>& email)
{
    auto store = LocalStore::open(url, email, platform.folder.path(),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    store->load();
    return store;
}

// A model of the test service, signed in as the owner with the account's
// history open and the session token in the keyring.
inline std::unique_ptr<AppModel> signedInServiceModel(AppModelPlatform& platform, double secondsLeft = 3600)
{
    rememberServiceSession(platform, serviceOwner, secondsLeft);
    platform.keyring->items[serviceAccount()] = serviceToken;
    return platform.model(historyStore(platform, std::string(serviceURL), std::string(serviceOwner)), serviceBundle());
}

} // namespace skeinwell::fixtures
