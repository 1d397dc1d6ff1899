#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;

// The fingerprints of the older guide schemes, which hashed the redacted
// description instead of the requirements snapshot. Ready guides stored
// under them stay current while their inputs are unchanged. Each is a
// lowercase hex SHA-256; none involves business facts.
namespace SetupResearch {

// With the observed task and output, and the model.
std::string observedFingerprint(const Opportunity& item, std::string_view memory, std::string_view model);
// Without the observed work, with the model.
std::string completedFingerprint(const Opportunity& item, std::string_view memory, std::string_view model);
// As completedFingerprint under the scheme before it.
std::string previousFingerprint(const Opportunity& item, std::string_view memory, std::string_view model);
// The oldest scheme: no observed work and no model.
std::string legacyFingerprint(const Opportunity& item, std::string_view memory);

} // namespace SetupResearch

// Whether the guide was verified against requirements that still hold: its
// stored snapshot carries the hash it was stored with, and means what the
// suggestion's requirements mean now. A guide without a snapshot never
// matches.
bool matchesRequirements(const ResearchedSetup& guide, const Opportunity& item, std::string_view memory,
    std::string_view accountScope, const BusinessMemory* businessMemory);

// Whether a stored guide may be shown and reused without new research: it
// was made with `model` (compared without surrounding white space), its
// requirements still match, and its fingerprint is the current one. A ready
// guide is also current under the older schemes (the oldest only without a
// recommendation card), and without a fingerprint when it predates the
// source policy; a guide with a question or a blocker only under the
// current scheme.
bool isCurrent(const ResearchedSetup& guide, const Opportunity& item, std::string_view memory, std::string_view model,
    std::string_view accountScope, const BusinessMemory* businessMemory);

} // namespace skeinwell
