#include "SkeinwellCore/TaskMemory/WorkflowTimingRestore.hpp"

#include <algorithm>

#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell::WorkflowTiming {

namespace {

// What the work needs, whatever the owner's notes and knowledge say.
std::string bareRequirementsFingerprint(const Opportunity& suggestion)
{
    return semanticFingerprint(buildWorkflowRequirements(suggestion, "", ""));
}

} // namespace

void restoreSavedEstimate(
    Opportunity& current, const Opportunity& earlier, const std::unordered_set<std::string>& removedIDs)
{
    const std::optional<double> earlierSeconds = savedManualSeconds(earlier);
    if (!earlierSeconds)
        return;
    const std::optional<double> currentSeconds = savedManualSeconds(current);
    if (currentSeconds && !(*currentSeconds < *earlierSeconds))
        return;
    if (current.id != earlier.id)
        return;
    if (bareRequirementsFingerprint(current) != bareRequirementsFingerprint(earlier))
        return;
    const std::vector<std::string>& evidence = earlier.manualTiming->evidenceIDs;
    if (std::any_of(evidence.begin(), evidence.end(), [&](const std::string& id) { return removedIDs.contains(id); }))
        return;
    current.manualTiming = earlier.manualTiming;
}

} // namespace skeinwell::WorkflowTiming
