#pragma once

#include <string>
#include <unordered_set>

#include "SkeinwellCore/Review/WorkflowTiming.hpp"

namespace skeinwell::WorkflowTiming {

// Gives the current suggestion the saved manual-time estimate of an earlier
// version of the same task when that estimate is valid and higher than the
// current one's, both versions have the same id and ask for the same work
// (equal semantic fingerprints of their requirements, built without notes,
// account scope or business memory), and none of its evidence is among the
// `removedIDs` of deleted observations. Otherwise leaves it unchanged: every
// save refreshes every suggestion this way, and most keep their estimate,
// so a suggestion is never copied for it.
void restoreSavedEstimate(
    Opportunity& current, const Opportunity& earlier, const std::unordered_set<std::string>& removedIDs);

} // namespace skeinwell::WorkflowTiming
