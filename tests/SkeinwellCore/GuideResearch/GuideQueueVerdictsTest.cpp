#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/GuideResearch/GuideQueueVerdicts.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/FullSuggestion.hpp"
#include "tests/Support/RoundTrip.hpp"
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
        verdicts.use(inputs.notes, inputs.accountScope, inputs.model, inputs.business);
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

const std::string precomposedE = "\xC3\xA9";  // "é"
const std::string decomposedE = "e\xCC\x81"; // "e" + COMBINING ACUTE ACCENT

// The snapshot with every precomposed "é" written decomposed: equal under ==,
// other bytes and so other fingerprints.
WorkflowRequirements recomposed(const WorkflowRequirements& snapshot)
{
    std::string text = JsonWriter().write(snapshot.toJson());
    for (std::size_t at = text.find(precomposedE); at != std::string::npos; at = text.find(precomposedE, at))
        text.replace(at, precomposedE.size(), decomposedE);
    const nlohmann::json parsed = JsonReader::parse(text);
    return WorkflowRequirements::fromJson(JsonReader(parsed));
}

TEST(GuideQueueVerdicts, ASnapshotWrittenDecomposedIsWorkedOutAgain)
{
    Opportunity item = fixtures::invoiceCopying();
    item.workflow->outcome = "Each deal shows the caf" + precomposedE + " amount";
    const Inputs inputs{.notes = "", .accountScope = "scope-a", .model = "m1", .business = {}};
    item.researchedSetup = guideFor(item, inputs);
    GuideQueueVerdicts verdicts;
    verdicts.use(inputs.notes, inputs.accountScope, inputs.model, inputs.business);
    ASSERT_TRUE(verdicts.verdict(item).current);

    const Opportunity before = item;
    item.researchedSetup->requirements = recomposed(*item.researchedSetup->requirements);
    ASSERT_EQ(item, before); // why byte equality of the snapshot is checked apart
    EXPECT_FALSE(GuideQueueVerdicts::sameSuggestion(before, item));
    const GuideQueueVerdicts::Verdict expected = freshVerdict(item, inputs);
    ASSERT_FALSE(expected.current); // the stored hash no longer matches its snapshot
    EXPECT_FALSE(verdicts.verdict(item).current);
    EXPECT_EQ(verdicts.verdict(item).identity, expected.identity);
}

// Where every value of a JSON document sits, as JSON pointers.
void collectValuePaths(const nlohmann::json& value, const nlohmann::json::json_pointer& at,
    std::vector<nlohmann::json::json_pointer>& paths)
{
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            collectValuePaths(member, at / key, paths);
    } else if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index)
            collectValuePaths(value[index], at / index, paths);
    } else {
        paths.push_back(at);
    }
}

// Another value of the same type.
nlohmann::json changed(const nlohmann::json& value)
{
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number_integer())
        return value.get<std::int64_t>() + 1;
    if (value.is_number())
        return value.get<double>() + 0.5;
    return value.get<std::string>() + "x";
}

// The queue keeps answers while a suggestion is the same one: a suggestion
// that differs in any single stored value, however deep, must not count as
// the same. Each value of the full suggestion's stored form is changed in
// turn and read back.
TEST(GuideQueueVerdicts, ASuggestionDifferingInAnyOneValueIsAnotherOne)
{
    const Opportunity full = fixtures::fullSuggestion();
    constexpr Date readingTime{800'000'000};
    const auto read = [&](const JsonReader& reader) { return Opportunity::fromJson(reader, readingTime); };
    // Every value written is read back: none of the paths below is dropped.
    fixtures::expectRoundTripReading(full, read);
    const nlohmann::json stored = JsonReader::parse(JsonWriter().write(full.toJson()));
    ASSERT_TRUE(GuideQueueVerdicts::sameSuggestion(full, read(JsonReader(stored))));

    std::vector<nlohmann::json::json_pointer> paths;
    collectValuePaths(stored, nlohmann::json::json_pointer(), paths);
    for (const nlohmann::json::json_pointer& path : paths) {
        SCOPED_TRACE(path.to_string());
        nlohmann::json document = stored;
        document[path] = changed(document[path]);
        try {
            const Opportunity other = read(JsonReader(document));
            EXPECT_FALSE(other == full);
            EXPECT_FALSE(GuideQueueVerdicts::sameSuggestion(full, other));
        } catch (const DecodingError& error) {
            ADD_FAILURE() << "the changed value does not read: " << error.what();
        }
    }
}

} // namespace
