#pragma once

#include <string_view>

#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;

// The redacted requirements snapshot of one suggestion, with the owner's
// business knowledge for it in the current history scope (`accountScope`,
// the scope's identity text, possibly empty). Without `businessMemory`, the
// free-text `memory` notes stand in for it, with no facts.
//
// Deterministic: every list is ordered by a key of its own rather than by the
// model's order, so the same requirements always give the same snapshot and
// fingerprint. Pure; never fails.
WorkflowRequirements buildWorkflowRequirements(const Opportunity& item, std::string_view memory,
    std::string_view accountScope, const BusinessMemory* businessMemory = nullptr);

} // namespace skeinwell
