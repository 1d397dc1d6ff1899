#include "SkeinwellCore/GuideResearch/GuideQueueVerdicts.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {

void GuideQueueVerdicts::use(const SharedInputs& inputs)
{
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    m_entries.clear();
}

const GuideQueueVerdicts::Verdict& GuideQueueVerdicts::verdict(const Opportunity& item)
{
    // Suggestions are not compared field by field: their encoded form holds
    // everything the requirements and the freshness check read.
    std::string itemBytes = JsonWriter::canonical().write(item.toJson());
    Entry& entry = m_entries[item.id];
    if (!entry.itemBytes.empty() && entry.itemBytes == itemBytes)
        return entry.verdict;
    const SharedInputs& inputs = m_inputs.value();
    const BusinessMemory* business = inputs.business ? &*inputs.business : nullptr;
    Verdict verdict;
    verdict.current = item.researchedSetup
        && isCurrent(*item.researchedSetup, item, inputs.notes, inputs.model, inputs.accountScope, business);
    if (!verdict.current)
        verdict.identity = SetupResearch::fingerprint(
            buildWorkflowRequirements(item, inputs.notes, inputs.accountScope, business), inputs.model);
    entry = {std::move(itemBytes), std::move(verdict)};
    return entry.verdict;
}

} // namespace skeinwell
