#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace skeinwell {

class SettingsStore;

// Which AI connection automatic reviews share observations with: the
// owner's own OpenAI key ("personal"), or one particular service. Its
// identity decides which automatic-review consent applies and whether
// observations queued under another connection must be dropped. The
// service URL is taken as the caller passes it, with no normalising.
namespace AISharingScope {

inline constexpr std::string_view personalIdentity = "personal-openai";
inline constexpr std::string_view personalPreferenceKey = "automaticSuggestions";

// "personal-openai" without a service; otherwise "included-" and the SHA-256
// of the URL text.
std::string identity(const std::optional<std::string>& serviceURL);
// The settings key of the automatic-review consent of this connection.
std::string preferenceKey(const std::optional<std::string>& serviceURL);
// True while nothing is stored under the key; otherwise the Boolean stored
// there (a value of another type reads as false: something was chosen).
bool automaticReviewEnabled(const std::optional<std::string>& serviceURL, const SettingsStore& settings);
// Whether what was queued under `previous` must be discarded: with no
// stored identity, exactly when a service is configured.
bool needsReset(const std::optional<std::string>& previous, const std::optional<std::string>& serviceURL);
// Whether a guide may be prepared without the owner asking: every one of a
// non-empty list of evidence ids is permitted.
bool allowsAutomaticGuide(
    std::span<const std::string> evidenceIDs, const std::unordered_set<std::string>& permittedIDs);

} // namespace AISharingScope

} // namespace skeinwell
