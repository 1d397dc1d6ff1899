#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/GuideResearch/GuideQueueVerdicts.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

using namespace skeinwell;

namespace {

using Inputs = GuideQueueVerdicts::SharedInputs;

const BusinessMemory* businessOf(const Inputs& inputs) { return inputs.business ? &*inputs.business : nullptr; }

// The answer worked out afresh, as the queue did before it kept answers.
GuideQueueVerdicts::Verdict freshVerdict(const Opportunity& item, const Inputs& inputs)
{
    GuideQueueVerdicts::Verdict verdict;
    verdict.current = item.researchedSetup
        && isCurrent(*item.researchedSetup, item, inputs.notes, inputs.model, inputs.accountScope, businessOf(inputs));
    if (!verdict.current)
        verdict.identity = SetupResearch::fingerprint(
            buildWorkflowRequirements(item, inputs.notes, inputs.accountScope, businessOf(inputs)), inputs.model);
    return verdict;
}

ResearchedSetup guideFor(const Opportunity& item, const Inputs& inputs)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.requirements = buildWorkflowRequirements(item, inputs.notes, inputs.accountScope, businessOf(inputs));
    guide.requirementsHash = fingerprint(*guide.requirements);
    guide.fingerprint = SetupResearch::fingerprint(*guide.requirements, inputs.model);
    guide.model = inputs.model;
    guide.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
    return guide;
}

// Kept answers never go stale: after every change of a suggestion or of the
// shared inputs, each answer is the one worked out afresh.
TEST(GuideQueueVerdicts, KeptAnswersFollowEveryChangeOfTheirInputs)
{
    Opportunity item = fixtures::invoiceCopying();
    Opportunity other = fixtures::plainSuggestion("other", "Send the weekly report");
    Inputs inputs{.notes = "Invoices go to the ledger.", .accountScope = "scope-a", .model = "m1", .business = {}};
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"first walk", [] {}},
        {"nothing changed", [] {}},
        {"a guide current for the suggestion", [&] { item.researchedSetup = guideFor(item, inputs); }},
        {"the suggestion's trigger changed", [&] { item.trigger = "A paid order"; }},
        {"the notes changed", [&] { inputs.notes = "Invoices go to the shared ledger."; }},
        {"the model changed", [&] { inputs.model = "m2"; }},
        {"the account scope changed", [&] { inputs.accountScope = "scope-b"; }},
        {"a business memory appeared",
            [&] { inputs.business = BusinessMemory{.notes = inputs.notes, .updatedAt = Date{10}, .facts = {}}; }},
        {"a guide current again", [&] { item.researchedSetup = guideFor(item, inputs); }},
        {"the business memory changed", [&] { inputs.business->updatedAt = Date{20}; }},
    };
    GuideQueueVerdicts verdicts;
    int currentAnswers = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        verdicts.use(inputs);
        for (const Opportunity* suggestion : {&item, &other}) {
            const GuideQueueVerdicts::Verdict expected = freshVerdict(*suggestion, inputs);
            const GuideQueueVerdicts::Verdict& kept = verdicts.verdict(*suggestion);
            EXPECT_EQ(kept.current, expected.current) << suggestion->id;
            EXPECT_EQ(kept.identity, expected.identity) << suggestion->id;
            currentAnswers += kept.current;
        }
    }
    // The table reaches both answers.
    EXPECT_GE(currentAnswers, 2);
}

} // namespace
