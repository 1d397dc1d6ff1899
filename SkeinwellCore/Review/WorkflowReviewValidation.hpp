#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>

#include "SkeinwellCore/Observation/ActivityView.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

// The model's grouping answer as far as the review's observations support
// it. Groups get positional ids ("workflow-1", …) and keep only candidate ids
// of the review's fragments; every fragment ends up in a group or among the
// discarded candidates; tool roles are grounded again; field relationships,
// destination results and source inputs that the cited screens do not show
// are removed, and the removals are counted in the summary.
//
// `fragmentIDs` are the ids of the review's extraction fragments; when absent,
// the ids of `candidates` stand in for them. Throws AnalysisError, changing
// nothing, when a group lacks its essential texts or grounded evidence, or
// when its destination results exceed the review limits.
WorkflowReview validated(const WorkflowReview& answer, std::span<const Opportunity> candidates,
    const std::optional<std::set<std::string>>& fragmentIDs, ActivityView entries);

} // namespace skeinwell
