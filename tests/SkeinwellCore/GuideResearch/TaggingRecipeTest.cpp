#include <functional>

#include <gtest/gtest.h>

#include "SkeinwellCore/GuideResearch/TaggingRecipe.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompilerRevision.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Strings = std::vector<std::string>;

const Date recipeNow{820'000'000};
constexpr std::string_view recipeModel = "gpt-test";

FieldRelationship answerTag(std::string field, std::string value, std::string destination = "Tags")
{
    FieldRelationship relationship = fixtures::fieldRelationship(std::move(field), value, std::move(destination), value);
    relationship.sourceEvidenceIDs = {"e1"};
    relationship.destinationEvidenceIDs = {"e2"};
    return relationship;
}

ToolRole recipeRole(std::string tool, std::string role, std::string evidence)
{
    ToolRole fragment = fixtures::toolRole(std::move(tool), std::move(role));
    fragment.evidenceIDs = {std::move(evidence)};
    return fragment;
}

// New Tally answers tagged on a Mailchimp contact, confirmed for the recipe.
Opportunity recipeSuggestion(std::vector<FieldRelationship> relationships)
{
    Opportunity item = fixtures::groupedSuggestion(
        {"Tally", "Mailchimp"}, {recipeRole("Tally", "reference", "e1"), recipeRole("Mailchimp", "destination", "e2")});
    item.title = "Tag signups by their answers";
    item.summary = "Onboarding answers are copied into Mailchimp tags by hand";
    item.trigger = "A new Tally form response";
    item.workflow->task = "Tag new signups";
    item.workflow->outcome = "Contact tagged";
    item.workflow->fieldRelationships = std::move(relationships);
    item.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    return item;
}

std::optional<ResearchedSetup> recipeFor(const Opportunity& item)
{
    return SetupCapabilityCompiler::compile(item, "", "", recipeModel, nullptr, recipeNow);
}

std::vector<FieldRelationship> manyAnswers(int count)
{
    std::vector<FieldRelationship> list;
    for (int i = 0; i < count; ++i)
        list.push_back(answerTag("Answer " + std::string(1, char('A' + i)), "V" + std::to_string(i)));
    return list;
}

struct RecipeCase {
    const char* name;
    std::function<void(Opportunity&)> change;
    bool applies;
};

TEST(TaggingRecipe, AppliesOnlyToItsCase)
{
    const auto relationships = [](Opportunity& item, std::vector<FieldRelationship> list) {
        item.workflow->fieldRelationships = std::move(list);
    };
    const std::vector<RecipeCase> cases = {
        {"two answers", [](Opportunity&) {}, true},
        {"clarification asked", [](Opportunity& item) { item.needsClarification = true; }, false},
        {"clarification declined", [](Opportunity& item) { item.needsClarification = false; }, true},
        {"recipe id capitalised", [](Opportunity& item) { item.confirmedSetupRecipe = "Tally-existing-contact-tags-v1"; },
            false},
        {"no recipe id", [](Opportunity& item) { item.confirmedSetupRecipe.reset(); }, false},
        {"a spreadsheet among the tools",
            [](Opportunity& item) { item.workflow->toolRoles->push_back(recipeRole("Google Sheets", "context", "e3")); },
            false},
        {"Make and Webflow among the tools",
            [](Opportunity& item) {
                item.workflow->toolRoles->push_back(recipeRole("Make", "context", "e3"));
                item.workflow->toolRoles->push_back(recipeRole("Webflow", "context", "e4"));
            },
            true},
        {"member tags", [&](Opportunity& item) { relationships(item, {answerTag("Gender", "Female", "Member tags")}); },
            true},
        {"tagline", [&](Opportunity& item) { relationships(item, {answerTag("Gender", "Female", "Tagline")}); }, false},
        {"gender with spaces", [&](Opportunity& item) { relationships(item, {answerTag("Gender", "Female", " Gender ")}); },
            true},
        {"gender identity",
            [&](Opportunity& item) { relationships(item, {answerTag("Gender", "Female", "Gender identity")}); }, false},
        {"values differing in case",
            [](Opportunity& item) { item.workflow->fieldRelationships[0].destinationValue = "female"; }, false},
        {"a mapping into another tool",
            [](Opportunity& item) {
                item.workflow->toolRoles->push_back(recipeRole("Webflow", "destination", "e3"));
                item.workflow->fieldRelationships[0].destinationEvidenceIDs = {"e3"};
            },
            false},
        {"eight answers", [&](Opportunity& item) { relationships(item, manyAnswers(8)); }, true},
        {"nine answers", [&](Opportunity& item) { relationships(item, manyAnswers(9)); }, false},
    };
    for (const RecipeCase& c : cases) {
        Opportunity item = recipeSuggestion({answerTag("Gender", "Female"), answerTag("Level", "Beginner")});
        c.change(item);
        const auto guide = recipeFor(item);
        EXPECT_EQ(guide.has_value(), c.applies) << c.name;
        EXPECT_EQ(MakeTaggingGuide::supports(item),
            item.confirmedSetupRecipe == MakeTaggingGuide::recipeID && item.needsClarification != true)
            << c.name;
        if (guide && std::string_view(c.name) == "eight answers") {
            ASSERT_EQ(guide->steps.size(), 11u);
            EXPECT_EQ(guide->steps[10].moduleInstance, "tags");
            ASSERT_EQ(guide->requirementBindings->size(), 8u);
            for (const auto& binding : *guide->requirementBindings)
                EXPECT_EQ(binding.fromStep, 0);
        }
    }
}

// What the views and the freshness rule read of a recipe guide.
struct PinnedStep {
    std::string moduleInstance;
    std::string moduleID;
    std::string firstLine;
    std::vector<ResearchedSetup::Binding> bindings;
};

void expectSteps(const ResearchedSetup& guide, const std::vector<PinnedStep>& expected)
{
    ASSERT_EQ(guide.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& step = guide.steps[i];
        EXPECT_EQ(step.moduleInstance, expected[i].moduleInstance) << i;
        EXPECT_EQ(step.moduleID, expected[i].moduleID) << i;
        EXPECT_EQ(step.lines.at(0), expected[i].firstLine) << i;
        ASSERT_TRUE(step.bindings) << i;
        ASSERT_EQ(step.bindings->size(), expected[i].bindings.size()) << i;
        for (std::size_t k = 0; k < expected[i].bindings.size(); ++k) {
            EXPECT_EQ((*step.bindings)[k].input, expected[i].bindings[k].input) << i;
            EXPECT_EQ((*step.bindings)[k].fromStep, expected[i].bindings[k].fromStep) << i;
            EXPECT_EQ((*step.bindings)[k].output, expected[i].bindings[k].output) << i;
        }
    }
}

void expectStamped(const ResearchedSetup& guide, const Opportunity& item)
{
    const WorkflowRequirements snapshot = buildWorkflowRequirements(item, "", "");
    EXPECT_EQ(guide.model, recipeModel);
    EXPECT_EQ(guide.sourcePolicyRevision, "official-docs-2026-10-12-v2");
    EXPECT_EQ(guide.fingerprint, SetupResearch::fingerprint(snapshot, recipeModel));
    EXPECT_EQ(guide.requirementsHash, fingerprint(snapshot));
    EXPECT_EQ(guide.requirements, snapshot);
    EXPECT_EQ(guide.researchedAt, recipeNow);
    EXPECT_TRUE(guide.preserveSetupOrder);
    ASSERT_TRUE(guide.runPlan);
    EXPECT_EQ(guide.runPlan->mode, "event");
    EXPECT_EQ(guide.runPlan->sourceURLs, Strings{"https://apps.make.com/tally"});
    EXPECT_EQ(guide.steps[0].sourceURLs, Strings{"https://apps.make.com/tally"});
    EXPECT_EQ(guide.steps[1].sourceURLs, Strings{"https://apps.make.com/mailchimp-modules"});
}

const std::vector<PinnedStep> recipeFixedSteps = {
    {"form", "", "Add Tally \u2192 Watch New Responses; choose your form and webhook.", {}},
    {"lookup", "mailchimp:getASubscriber",
        "Choose By Email in Get a Subscriber; turn Map off beside List ID and choose the audience.",
        {{"Get a Subscriber", -1, "By Email"}, {"List ID", -1, "Choose the audience"}, {"Email", 0, "Email"}}},
    {"tags", "mailchimp:addRemoveATag", "In Add/Remove Member Tags, turn Map off beside List ID; choose the same audience.",
        {{"List ID", -1, "Choose the same audience"}, {"Email", 1, "Email"}}},
};

TEST(TaggingRecipe, WithoutMappingsTagsGenderAndLevel)
{
    const Opportunity item = recipeSuggestion({});
    const auto guide = recipeFor(item);
    ASSERT_TRUE(guide);
    std::vector<PinnedStep> expected = recipeFixedSteps;
    expected.push_back({"tags", "mailchimp:addRemoveATag", "In Name, map Tally's Gender answer.",
        {{"Name", 0, "Gender"}, {"Status", -1, "Add"}}});
    expected.push_back({"tags", "mailchimp:addRemoveATag", "In Name, map Tally's Level answer.",
        {{"Name", 0, "Level"}, {"Status", -1, "Add"}}});
    expectSteps(*guide, expected);
    EXPECT_EQ(guide->steps[0].outputs, (Strings{"Email", "Gender", "Level"}));
    EXPECT_EQ(guide->requirementBindings, std::vector<WorkflowRequirementBinding>{});
    EXPECT_EQ(guide->resultBindings, std::vector<WorkflowResultBinding>{});
    expectStamped(*guide, item);
}

TEST(TaggingRecipe, MappingsGiveOneAnswerPageAndBindingEach)
{
    const Opportunity item = recipeSuggestion({answerTag("Gender", "Female"), answerTag("Level", "Beginner")});
    const auto guide = recipeFor(item);
    ASSERT_TRUE(guide);
    const WorkflowRequirements snapshot = buildWorkflowRequirements(item, "", "");
    ASSERT_EQ(snapshot.fieldMappings.size(), 2u);
    std::vector<PinnedStep> expected = recipeFixedSteps;
    std::vector<WorkflowRequirementBinding> bindings;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& mapping = snapshot.fieldMappings[i];
        const std::string line = "Map " + mapping.sourceField + " (" + mapping.sourceValue + ") to Tags ("
            + mapping.destinationValue + ") in Name.";
        expected.push_back({"tags", "mailchimp:addRemoveATag", line, {{"Name", 0, mapping.sourceField}, {"Status", -1, "Add"}}});
        bindings.push_back({mapping.id, 0, static_cast<std::int64_t>(3 + i), line});
    }
    expectSteps(*guide, expected);
    EXPECT_EQ(guide->requirementBindings, bindings);
    expectStamped(*guide, item);
}

TEST(TaggingRecipe, RequiredTagResultsAreCoveredOnTheirAnswerPage)
{
    Opportunity item = recipeSuggestion({answerTag("Gender", "Female")});
    WorkflowResult tag;
    tag.kind = "tag";
    tag.destinationTool = "Mailchimp";
    tag.field = "Gender";
    tag.value = "Female";
    tag.requirement = "Tag by gender";
    tag.evidenceIDs = {"e2"};
    item.workflow->requiredResults = {tag};
    const auto guide = recipeFor(item);
    ASSERT_TRUE(guide);
    ASSERT_TRUE(guide->resultBindings);
    ASSERT_EQ(guide->resultBindings->size(), 1u);
    EXPECT_EQ((*guide->resultBindings)[0].toStep, 3);
    EXPECT_EQ(guide->steps[3].outputs, Strings{"Gender: Female"});

    // A result the recipe cannot place makes it not apply.
    (*item.workflow->requiredResults)[0].kind = "file";
    EXPECT_FALSE(recipeFor(item));
}

} // namespace
} // namespace skeinwell
