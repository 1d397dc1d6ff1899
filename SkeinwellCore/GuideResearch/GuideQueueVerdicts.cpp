#include "SkeinwellCore/GuideResearch/GuideQueueVerdicts.hpp"

#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {

namespace {

const WorkflowRequirements* storedSnapshot(const Opportunity& item)
{
    return item.researchedSetup && item.researchedSetup->requirements ? &*item.researchedSetup->requirements : nullptr;
}

GuideQueueVerdicts::Verdict workedOut(const Opportunity& item, const GuideQueueVerdicts::SharedInputs& inputs)
{
    const BusinessMemory* business = inputs.business ? &*inputs.business : nullptr;
    GuideQueueVerdicts::Verdict verdict;
    verdict.current = item.researchedSetup
        && isCurrent(*item.researchedSetup, item, inputs.notes, inputs.model, inputs.accountScope, business);
    if (!verdict.current)
        verdict.identity = SetupResearch::fingerprint(
            buildWorkflowRequirements(item, inputs.notes, inputs.accountScope, business), inputs.model);
    return verdict;
}

} // namespace

void GuideQueueVerdicts::use(std::string_view notes, std::string_view accountScope, std::string_view model,
    const std::optional<BusinessMemory>& business)
{
    if (m_inputs && m_inputs->notes == notes && m_inputs->accountScope == accountScope && m_inputs->model == model
        && m_inputs->business == business)
        return;
    m_inputs = SharedInputs{std::string(notes), std::string(accountScope), std::string(model), business};
    m_entries.clear();
}

bool GuideQueueVerdicts::sameSuggestion(const Opportunity& a, const Opportunity& b)
{
    if (!(a == b))
        return false;
    const WorkflowRequirements* snapshotA = storedSnapshot(a);
    const WorkflowRequirements* snapshotB = storedSnapshot(b);
    return !snapshotA || WorkflowRequirements::identical(*snapshotA, *snapshotB);
}

const GuideQueueVerdicts::Verdict& GuideQueueVerdicts::verdict(const Opportunity& item)
{
    const auto kept = m_entries.find(item.id);
    if (kept != m_entries.end() && sameSuggestion(kept->second.item, item))
        return kept->second.verdict;
    Verdict verdict = workedOut(item, m_inputs.value());
    Entry& entry = m_entries.insert_or_assign(item.id, Entry{item, std::move(verdict)}).first->second;
    return entry.verdict;
}

} // namespace skeinwell
