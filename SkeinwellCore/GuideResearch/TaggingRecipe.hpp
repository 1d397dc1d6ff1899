#pragma once

#include <optional>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;

namespace SetupCapabilityCompiler {

// The built-in tagging recipe's guide for a suggestion the owner confirmed
// it for: Tally answers become tags on an existing Mailchimp contact, on
// Make, one tag item per answer field (the snapshot's field mappings, or
// Gender and Level without any). Built from fixed parts and the
// suggestion's requirements snapshot, then compiled like any blueprint and
// stamped with `model` and the guide fingerprint. Absent when the
// suggestion is not the recipe's case or any check refuses the guide;
// never throws. A suggestion without the recipe id costs nothing.
// The recipe's two documentation pages: "S0" Make's Tally app page, "S1"
// its Mailchimp modules page.
const SetupBlueprint::SourceTable& taggingSources();

// The recipe's blueprint for a snapshot the recipe applies to; none when a
// required result cannot be covered.
std::optional<SetupBlueprint> taggingBlueprint(const WorkflowRequirements& requirements);

std::optional<ResearchedSetup> compile(const Opportunity& item, std::string_view memory,
    std::string_view accountScope, std::string_view model, const BusinessMemory* businessMemory, Date now);

} // namespace SetupCapabilityCompiler

} // namespace skeinwell
