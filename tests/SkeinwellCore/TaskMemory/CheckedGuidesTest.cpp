#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/GuideFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

Opportunity withRecipe(bool asksForClarification)
{
    Opportunity suggestion = fixtures::plainSuggestion("task-1", "Tag signups");
    suggestion.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    suggestion.needsClarification = asksForClarification;
    return suggestion;
}

Opportunity withGuide(const std::function<void(fixtures::SnapshotAndGuide&)>& change, std::int64_t version = 3)
{
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(version);
    change(made);
    Opportunity suggestion = fixtures::plainSuggestion("task-1", "Tag signups");
    suggestion.researchedSetup = made.guide;
    return suggestion;
}

TEST(CheckedGuides, RecipeWithoutQuestionOrPublishableGuideIsChecked)
{
    const auto keep = [](fixtures::SnapshotAndGuide&) {};
    const auto wrongHash = [](fixtures::SnapshotAndGuide& made) { made.guide.requirementsHash = std::string(64, '0'); };
    struct Case {
        const char* name;
        Opportunity suggestion;
        bool checked;
    };
    Opportunity otherRecipe = withRecipe(false);
    otherRecipe.confirmedSetupRecipe = "tally-new-contacts-v2";
    Opportunity recipeUnset = withRecipe(false);
    recipeUnset.needsClarification.reset();
    const std::vector<Case> cases = {
        {"built-in recipe", withRecipe(false), true},
        {"built-in recipe, question not set", recipeUnset, true},
        {"built-in recipe asking for clarification", withRecipe(true), false},
        {"another recipe", otherRecipe, false},
        {"nothing attached", fixtures::plainSuggestion("task-1", "Tag signups"), false},
        {"guide honouring its snapshot", withGuide(keep), true},
        {"guide failing its version 3 snapshot", withGuide(wrongHash), false},
        {"version 2 snapshot is not checked again", withGuide(wrongHash, 2), true},
        {"guide without a snapshot", withGuide([](auto& made) { made.guide.requirements.reset(); }), true},
        {"guide with an open question", withGuide([](auto& made) { made.guide.question = "Which list?"; }), false},
        {"simplification", withGuide([](auto& made) {
             made.guide.platform = "Google Sheets";
             made.guide.runPlan.emplace();
             made.guide.runPlan->mode = "manual";
         }),
            false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskMemory::hasCheckedGuide(c.suggestion), c.checked) << c.name;
}

TEST(CheckedGuides, RecordIsSavedThroughItsAcceptedOrArchivedVersions)
{
    const auto record = [](Opportunity current, std::vector<Opportunity> archived) {
        TaskMemory::Record made{.id = "task-1", .current = std::move(current)};
        if (!archived.empty())
            made.history.emplace();
        for (Opportunity& version : archived)
            made.history->push_back({.id = "task-0", .current = std::move(version)});
        return made;
    };
    const Opportunity plain = fixtures::plainSuggestion("task-1", "Tag signups");
    Opportunity pendingWithRecipe = withRecipe(false);
    TaskMemory::Record pendingOnly = record(plain, {plain});
    pendingOnly.pending = pendingWithRecipe;
    (*pendingOnly.history)[0].pending = pendingWithRecipe;

    struct Case {
        const char* name;
        TaskMemory::Record record;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"accepted version checked", record(withRecipe(false), {}), true},
        {"an archived recipe revision", record(plain, {plain, withRecipe(false)}), true},
        {"recipe asking for clarification, nothing else", record(withRecipe(true), {}), false},
        {"archived recipe asking for clarification", record(plain, {withRecipe(true)}), false},
        {"only held-back versions checked", pendingOnly, false},
        {"empty history", record(plain, {}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskMemory::isSaved(c.record), c.saved) << c.name;
}

} // namespace
} // namespace skeinwell
