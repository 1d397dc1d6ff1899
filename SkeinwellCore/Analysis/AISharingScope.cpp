#include "SkeinwellCore/Analysis/AISharingScope.hpp"

#include <algorithm>

#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"

namespace skeinwell::AISharingScope {

std::string identity(const std::optional<std::string>& serviceURL)
{
    if (!serviceURL)
        return std::string(personalIdentity);
    return "included-" + sha256Hex(*serviceURL);
}

std::string preferenceKey(const std::optional<std::string>& serviceURL)
{
    if (!serviceURL)
        return std::string(personalPreferenceKey);
    return std::string(personalPreferenceKey) + "." + identity(serviceURL);
}

bool automaticReviewEnabled(const std::optional<std::string>& serviceURL, const SettingsStore& settings)
{
    const std::string key = preferenceKey(serviceURL);
    if (!settings.contains(key))
        return true;
    return settings.readBool(key).value_or(false);
}

bool needsReset(const std::optional<std::string>& previous, const std::optional<std::string>& serviceURL)
{
    if (!previous)
        return serviceURL.has_value();
    return *previous != identity(serviceURL);
}

bool allowsAutomaticGuide(std::span<const std::string> evidenceIDs, const std::unordered_set<std::string>& permittedIDs)
{
    return !evidenceIDs.empty()
        && std::ranges::all_of(evidenceIDs, [&](const std::string& id) { return permittedIDs.contains(id); });
}

} // namespace skeinwell::AISharingScope
