#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowTimingRestore.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

WorkflowManualTiming restoreEstimateOf(double seconds, std::vector<std::string> evidence = {"a", "b"})
{
    return {.version = 1, .seconds = seconds, .evidenceIDs = std::move(evidence)};
}

TEST(WorkflowTimingRestoreTest, EarlierEstimateIsCarriedOverOnlyForTheSameWork)
{
    Opportunity earlier = fixtures::plainSuggestion("task-1", "Track enquiries", {"a", "b"});
    earlier.manualTiming = restoreEstimateOf(300);
    Opportunity otherTools = earlier;
    otherTools.tools = {"Gmail", "Mailchimp"};
    ASSERT_NE(semanticFingerprint(buildWorkflowRequirements(otherTools, "", "")),
        semanticFingerprint(buildWorkflowRequirements(earlier, "", "")));

    struct Case {
        const char* name;
        std::function<void(Opportunity& current, Opportunity& before)> edit;
        std::unordered_set<std::string> removed;
        std::optional<WorkflowManualTiming> expected;
    };
    const std::vector<Case> cases = {
        {"none saved now", [](Opportunity&, Opportunity&) {}, {}, restoreEstimateOf(300)},
        {"smaller one saved now", [](Opportunity& c, Opportunity&) { c.manualTiming = restoreEstimateOf(200, {"c"}); }, {},
            restoreEstimateOf(300)},
        {"invalid one saved now", [](Opportunity& c, Opportunity&) { c.manualTiming = restoreEstimateOf(3, {"c"}); }, {},
            restoreEstimateOf(300)},
        {"other wording, same work", [](Opportunity& c, Opportunity&) { c.title = "Log enquiries"; }, {},
            restoreEstimateOf(300)},
        {"removed ids elsewhere", [](Opportunity&, Opportunity&) {}, {"z"}, restoreEstimateOf(300)},
        {"earlier estimate invalid", [](Opportunity&, Opportunity& e) { e.manualTiming->version = 2; }, {},
            std::nullopt},
        {"earlier estimate absent", [](Opportunity&, Opportunity& e) { e.manualTiming.reset(); }, {}, std::nullopt},
        {"equal one saved now", [](Opportunity& c, Opportunity&) { c.manualTiming = restoreEstimateOf(300, {"c"}); }, {},
            restoreEstimateOf(300, {"c"})},
        {"other id", [](Opportunity& c, Opportunity&) { c.id = "task-2"; }, {}, std::nullopt},
        {"other work", [&](Opportunity& c, Opportunity&) { c.tools = otherTools.tools; }, {}, std::nullopt},
        {"evidence removed", [](Opportunity&, Opportunity&) {}, {"b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        Opportunity current = fixtures::plainSuggestion("task-1", "Track enquiries", {"a", "b"});
        Opportunity before = earlier;
        c.edit(current, before);
        Opportunity restored = current;
        WorkflowTiming::restoreSavedEstimate(restored, before, c.removed);
        EXPECT_EQ(restored.manualTiming, c.expected) << c.name;
        EXPECT_EQ(restored.title, current.title) << c.name;
    }
}

} // namespace
} // namespace skeinwell
