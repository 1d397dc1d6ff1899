#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

// What identifies the inputs of a setup guide. A guide stores its
// fingerprint and is current only while the one derived again from its
// workflow's requirements and the rule revisions is the same, so every byte
// hashed here is fixed for as long as guides carry it.
namespace skeinwell::SetupResearch {

// The first line of each scheme's hashed text. Guides stored under an older
// scheme stay current while that scheme's fingerprint still matches.
namespace FingerprintScheme {
inline constexpr std::string_view current = "setup-research-v17-semantic-capabilities";
inline constexpr std::string_view observedOutput = "setup-research-v15-observed-output";
inline constexpr std::string_view contactListDefaults = "setup-research-v14-contact-list-defaults";
inline constexpr std::string_view publishedRecommendation = "setup-research-v13-published-recommendation";
// The oldest scheme hashes no model; the catalogue revision follows this
// line directly.
inline constexpr std::string_view structuredRoute = "setup-research-v12-structured-route";
} // namespace FingerprintScheme

// The guide fingerprint: lowercase hex SHA-256 over the scheme line, the
// model without surrounding white space, the catalogue, capability-compiler
// and source-policy revisions, and the snapshot's semantic fingerprint
// (whatever the snapshot's version), each but the last ending in a line
// feed.
std::string fingerprint(const WorkflowRequirements& requirements, std::string_view model);

} // namespace skeinwell::SetupResearch
