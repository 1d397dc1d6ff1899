#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"

#include <optional>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/SetupBrief.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {

namespace {

// An older scheme's digest: its line, the model and the catalogue revision
// each on a line of their own, then the description.
std::string olderSchemeFingerprint(std::string_view scheme, std::string_view model, std::string_view description)
{
    std::string text(scheme);
    text += '\n';
    text += Text::trimmed(model);
    text += '\n';
    text += ModuleCatalog::revision;
    text += '\n';
    text += description;
    return sha256Hex(text);
}

std::string legacySchemeFingerprint(std::string_view description)
{
    std::string text(SetupResearch::FingerprintScheme::structuredRoute);
    text += '\n';
    text += ModuleCatalog::revision;
    text += '\n';
    text += description;
    return sha256Hex(text);
}

// The description the older schemes hashed: with the proposal, without a
// business context.
std::string olderSchemeDescription(const Opportunity& item, std::string_view memory, bool includeObservedWork)
{
    return SetupResearch::description(item, memory, true, includeObservedWork, std::nullopt);
}

// The stored snapshot carries the hash it was stored with and means what
// `current` means.
bool storedRequirementsHold(const ResearchedSetup& guide, const WorkflowRequirements& current)
{
    const WorkflowRequirements& stored = *guide.requirements;
    const std::string expected = stored.snapshotVersion >= 2 ? semanticFingerprint(stored) : legacyFingerprint(stored);
    return guide.requirementsHash == expected && semanticFingerprint(stored) == semanticFingerprint(current);
}

} // namespace

namespace SetupResearch {

std::string observedFingerprint(const Opportunity& item, std::string_view memory, std::string_view model)
{
    return olderSchemeFingerprint(FingerprintScheme::observedOutput, model, olderSchemeDescription(item, memory, true));
}

std::string completedFingerprint(const Opportunity& item, std::string_view memory, std::string_view model)
{
    return olderSchemeFingerprint(
        FingerprintScheme::contactListDefaults, model, olderSchemeDescription(item, memory, false));
}

std::string previousFingerprint(const Opportunity& item, std::string_view memory, std::string_view model)
{
    return olderSchemeFingerprint(
        FingerprintScheme::publishedRecommendation, model, olderSchemeDescription(item, memory, false));
}

std::string legacyFingerprint(const Opportunity& item, std::string_view memory)
{
    return legacySchemeFingerprint(olderSchemeDescription(item, memory, false));
}

} // namespace SetupResearch

bool matchesRequirements(const ResearchedSetup& guide, const Opportunity& item, std::string_view memory,
    std::string_view accountScope, const BusinessMemory* businessMemory)
{
    const WorkflowRequirements current = buildWorkflowRequirements(item, memory, accountScope, businessMemory);
    return guide.requirements && storedRequirementsHold(guide, current);
}

bool isCurrent(const ResearchedSetup& guide, const Opportunity& item, std::string_view memory, std::string_view model,
    std::string_view accountScope, const BusinessMemory* businessMemory)
{
    using namespace SetupResearch;
    const std::string trimmedModel = Text::trimmed(model);
    if (guide.model != trimmedModel)
        return false;

    std::optional<WorkflowRequirements> current;
    if (!guide.requirements) {
        if (guide.requirementsHash || (item.workflow && !item.workflow->fieldRelationships.empty()))
            return false;
    } else {
        current = buildWorkflowRequirements(item, memory, accountScope, businessMemory);
        if (!storedRequirementsHold(guide, *current))
            return false;
        if (guide.ready() && !guide.sourcePolicyRevision)
            return true;
    }

    if (!current)
        current = buildWorkflowRequirements(item, memory, accountScope, businessMemory);
    if (fingerprint(*current, trimmedModel) == guide.fingerprint)
        return true;
    if (!guide.ready())
        return false;

    // The completed, previous and legacy schemes hash the same description:
    // derive it once.
    if (guide.fingerprint
        == olderSchemeFingerprint(
            FingerprintScheme::observedOutput, trimmedModel, olderSchemeDescription(item, memory, true)))
        return true;
    const std::string withoutObservedWork = olderSchemeDescription(item, memory, false);
    if (guide.fingerprint
            == olderSchemeFingerprint(FingerprintScheme::contactListDefaults, trimmedModel, withoutObservedWork)
        || guide.fingerprint
            == olderSchemeFingerprint(FingerprintScheme::publishedRecommendation, trimmedModel, withoutObservedWork))
        return true;
    return !guide.recommendation && guide.fingerprint == legacySchemeFingerprint(withoutObservedWork);
}

} // namespace skeinwell
