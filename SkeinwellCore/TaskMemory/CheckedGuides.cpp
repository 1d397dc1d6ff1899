#include <algorithm>

#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

bool TaskMemory::hasCheckedGuide(const Opportunity& suggestion)
{
    if (!suggestion.asksForClarification() && suggestion.confirmedSetupRecipe == builtInRecipe)
        return true;
    // A checked guide is exactly one that may be published.
    return suggestion.researchedSetup && GuidePublication::canPublish(*suggestion.researchedSetup);
}

bool TaskMemory::isSaved(const Record& record)
{
    if (hasCheckedGuide(record.current))
        return true;
    return std::ranges::any_of(
        record.archived(), [](const ArchivedRevision& revision) { return hasCheckedGuide(revision.current); });
}

} // namespace skeinwell
