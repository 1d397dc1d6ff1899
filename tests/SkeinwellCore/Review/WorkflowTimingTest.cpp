#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::timedScreen;

Opportunity citing(std::vector<std::string> ids)
{
    Opportunity opportunity;
    opportunity.id = "s1";
    opportunity.evidenceIDs = std::move(ids);
    return opportunity;
}

WorkflowManualTiming savedTiming(double seconds, std::vector<std::string> evidence = {"a"}, std::int64_t version = 1)
{
    return {.version = version, .seconds = seconds, .evidenceIDs = std::move(evidence)};
}

TEST(WorkflowTimingTest, FixtureScreensAreWorkOnTheirApplicationSurface)
{
    const Activity screen = timedScreen("a", 0, 10);
    EXPECT_EQ(EvidencePolicy::role(screen), EvidencePolicy::work);
    EXPECT_EQ(EvidencePolicy::surface(screen, EvidencePolicy::work), "org.example.tracker");
    EXPECT_EQ(EvidencePolicy::role(timedScreen("x", 0, 10, 5, "org.example.Bank", "Billing overview")),
        EvidencePolicy::excluded);
}

TEST(WorkflowTimingTest, ManualEstimateCountsWorkOnTheCitedSurfacesInsideTheirSessions)
{
    struct Case {
        const char* name;
        std::vector<Activity> entries;
        std::vector<std::string> cited;
        std::optional<double> seconds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Seven contiguous days of work at the per-observation cap of one day.
    std::vector<Activity> week;
    for (int day = 0; day < 7; ++day)
        week.push_back(timedScreen("d" + std::to_string(day), day * 86'400.0, (day + 1) * 86'400.0, 5'760));
    std::vector<Activity> weekAndMore = week;
    weekAndMore.push_back(timedScreen("d7", 7 * 86'400.0, 7 * 86'400.0 + 5));
    std::vector<std::string> weekIDs = {"d0", "d1", "d2", "d3", "d4", "d5", "d6"};
    std::vector<std::string> weekAndMoreIDs = weekIDs;
    weekAndMoreIDs.push_back("d7");

    const std::vector<Case> cases = {
        // 90 s from the end of one to the start of the next: one session, so
        // the idle tail of the first (15 s) counts.
        {"90 s apart", {timedScreen("a", 0, 10), timedScreen("b", 100, 110)}, {"a", "b"}, 35},
        {"91 s apart", {timedScreen("a", 0, 10), timedScreen("b", 101, 111)}, {"a", "b"}, 20},
        {"one sample stands for 15 s", {timedScreen("a", 0, 100, 1)}, {"a"}, 15},
        {"uncited work on the same surface counts",
            {timedScreen("a", 0, 10), timedScreen("c", 30, 40), timedScreen("b", 60, 70)}, {"a", "b"}, 60},
        {"uncited work in another application does not",
            {timedScreen("a", 0, 10), timedScreen("c", 30, 40, 5, "org.example.Other"), timedScreen("b", 60, 70)},
            {"a", "b"}, 35},
        {"each of two distant sessions counts the work inside it and nothing between",
            {timedScreen("a", 0, 10), timedScreen("c", 30, 40), timedScreen("b", 60, 70), timedScreen("x", 300, 340),
                timedScreen("d", 1000, 1010), timedScreen("e", 1030, 1040), timedScreen("f", 1060, 1070),
                timedScreen("y", 2000, 2040)},
            {"a", "b", "d", "f"}, 120},
        {"uncited work outside the sessions does not",
            {timedScreen("a", 0, 10), timedScreen("c", 300, 340)}, {"a"}, 10},
        {"order of entries does not matter", {timedScreen("b", 100, 110), timedScreen("a", 0, 10)}, {"a", "b"}, 35},
        {"a repeated id counts once, the earliest",
            {timedScreen("a", 0, 10), timedScreen("a", 1000, 1100)}, {"a"}, 10},
        {"below 5 s is no estimate", {timedScreen("a", 0, 4.9)}, {"a"}, std::nullopt},
        {"seven days is the most", week, weekIDs, 604'800},
        {"beyond seven days is no estimate", weekAndMore, weekAndMoreIDs, std::nullopt},
        {"nothing cited", {timedScreen("a", 0, 10)}, {}, std::nullopt},
        {"cited id absent", {timedScreen("a", 0, 10)}, {"zz"}, std::nullopt},
        {"cited screen excluded", {timedScreen("x", 0, 60, 5, "org.example.Bank", "Billing overview")}, {"x"},
            std::nullopt},
        {"last seen before its start", {timedScreen("a", 10, 0)}, {"a"}, std::nullopt},
        {"no samples", {timedScreen("a", 0, 10, 0)}, {"a"}, std::nullopt},
        {"time not finite", {timedScreen("a", 0, inf)}, {"a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto estimate = WorkflowTiming::manualEstimate(citing(c.cited), c.entries);
        ASSERT_EQ(estimate.has_value(), c.seconds.has_value()) << c.name;
        if (estimate) {
            EXPECT_DOUBLE_EQ(estimate->seconds, *c.seconds) << c.name;
            EXPECT_EQ(estimate->version, WorkflowTiming::estimateVersion) << c.name;
        }
    }
}

TEST(WorkflowTimingTest, EstimateCitesGroupAndHypothesisEvidenceInTimeOrder)
{
    Opportunity opportunity = citing({"c"});
    opportunity.workflow = WorkflowGroup{};
    opportunity.workflow->evidenceIDs = {"b"};
    opportunity.hypothesis = WorkflowHypothesis{};
    opportunity.hypothesis->observedSteps = {{.tool = "Tracker", .observation = "rows", .evidenceIDs = {"a"}}};
    const std::vector<Activity> entries = {timedScreen("c", 40, 50), timedScreen("a", 0, 10), timedScreen("b", 20, 30)};

    const auto estimate = WorkflowTiming::manualEstimate(opportunity, entries);

    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->evidenceIDs, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(estimate->seconds, 50);
}

TEST(WorkflowTimingTest, SavedEstimateIsValidOnlyInRange)
{
    struct Case {
        const char* name;
        WorkflowManualTiming saved;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {"ordinary", savedTiming(300), 300},
        {"lowest", savedTiming(5), 5},
        {"highest", savedTiming(604'800), 604'800},
        {"too short", savedTiming(3), std::nullopt},
        {"too long", savedTiming(604'800.5), std::nullopt},
        {"not a number", savedTiming(std::nan("")), std::nullopt},
        {"other version", savedTiming(300, {"a"}, 2), std::nullopt},
        {"no evidence", savedTiming(300, {}), std::nullopt},
    };
    for (const Case& c : cases) {
        Opportunity opportunity = citing({"a"});
        opportunity.manualTiming = c.saved;
        EXPECT_EQ(WorkflowTiming::savedManualSeconds(opportunity), c.seconds) << c.name;
    }
    EXPECT_EQ(WorkflowTiming::savedManualSeconds(citing({"a"})), std::nullopt);
}

TEST(WorkflowTimingTest, UpdatingNeverLowersAValidSavedEstimate)
{
    // "a" alone: a fresh estimate of 200 s; with "b" as well, 320 s.
    const std::vector<Activity> short_ = {timedScreen("a", 0, 200, 20)};
    const std::vector<Activity> long_ = {timedScreen("a", 0, 200, 20), timedScreen("b", 200, 320, 20)};
    const WorkflowManualTiming fresh200 = savedTiming(200);
    const WorkflowManualTiming fresh320 = savedTiming(320, {"a", "b"});
    struct Case {
        const char* name;
        std::optional<WorkflowManualTiming> saved;
        const std::vector<Activity>* entries;
        std::optional<WorkflowManualTiming> expected;
    };
    const std::vector<Case> cases = {
        {"saved 300 s beats fresh 200 s", savedTiming(300), &short_, savedTiming(300)},
        {"fresh 320 s replaces saved 300 s", savedTiming(300), &long_, fresh320},
        {"nothing saved takes fresh", std::nullopt, &short_, fresh200},
        {"invalid version is replaced", savedTiming(300, {"a"}, 2), &short_, fresh200},
        {"too short is replaced", savedTiming(3), &short_, fresh200},
        {"saved 300 s kept when its evidence was pruned", savedTiming(300, {"a", "gone"}), &long_,
            savedTiming(300, {"a", "gone"})},
    };
    for (const Case& c : cases) {
        Opportunity opportunity = citing({"a", "b"});
        opportunity.manualTiming = c.saved;
        EXPECT_EQ(WorkflowTiming::updatingEstimate(opportunity, *c.entries).manualTiming, c.expected) << c.name;
    }

    Opportunity invalid = citing({"zz"});
    invalid.manualTiming = savedTiming(3);
    EXPECT_EQ(WorkflowTiming::updatingEstimate(invalid, short_).manualTiming, std::nullopt);
}

TEST(WorkflowTimingTest, ManualSecondsPrefersTheSavedEstimate)
{
    const std::vector<Activity> entries = {timedScreen("a", 0, 200, 20)};
    Opportunity opportunity = citing({"a"});
    EXPECT_EQ(WorkflowTiming::manualSeconds(opportunity, entries), 200);
    opportunity.manualTiming = savedTiming(90);
    EXPECT_EQ(WorkflowTiming::manualSeconds(opportunity, entries), 90);
    EXPECT_EQ(WorkflowTiming::manualSeconds(citing({"zz"}), entries), std::nullopt);
}

TEST(WorkflowTimingTest, UpdatingEstimatesRefreshesEverySuggestionAndNothingElse)
{
    const std::vector<Activity> entries = {timedScreen("a", 0, 200, 20), timedScreen("b", 1000, 1060, 20)};
    Opportunity first = citing({"a"});
    Opportunity second = citing({"b"});
    second.id = "s2";
    AnalysisResult result{.summary = "Two jobs.", .opportunities = {first, second}, .diagnostics = std::nullopt};

    // Entries given as pointers into storage that holds them elsewhere.
    const std::vector<const Activity*> pointers = {&entries[1], &entries[0]};
    const AnalysisResult updated = WorkflowTiming::updatingEstimates(result, pointers);

    EXPECT_EQ(updated.summary, "Two jobs.");
    ASSERT_EQ(updated.opportunities.size(), 2u);
    EXPECT_EQ(updated.opportunities[0].id, "s1");
    EXPECT_EQ(updated.opportunities[0].manualTiming, savedTiming(200));
    EXPECT_EQ(updated.opportunities[1].manualTiming, savedTiming(60, {"b"}));
}

ResearchedSetup guideOf(std::vector<std::pair<std::string, std::string>> modules, std::string blocker = "")
{
    ResearchedSetup guide(Date{800'000'000});
    guide.platform = "Make";
    guide.blocker = std::move(blocker);
    for (auto& [app, action] : modules) {
        ResearchedSetup::Step step;
        step.app = app;
        step.action = action;
        guide.steps.push_back(step);
    }
    return guide;
}

TEST(WorkflowTimingTest, AutomatedSecondsSumsAllowancesPerModule)
{
    struct Case {
        const char* name;
        std::vector<WorkflowMapStep> proposed;
        std::optional<ResearchedSetup> guide;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {"one e-mail step", {{{"Gmail"}, "Send the email"}}, std::nullopt, 5},
        {"the platform is not a module", {{{"Make", "Gmail"}, "Send the email"}}, std::nullopt, 5},
        {"the user works at their own pace", {{{"Gmail"}, "Send"}, {{"you"}, "Read it"}}, std::nullopt,
            std::nullopt},
        {"render and upload", {{{"Video tool"}, "Render the clip"}, {{"Drive"}, "Upload the file"}}, std::nullopt,
            130},
        {"conversion", {{{"Audio tool"}, "Transcribe the call"}}, std::nullopt, 65},
        {"AI service", {{{"OpenAI"}, "Summarise the thread"}}, std::nullopt, 35},
        {"heavy media before AI", {{{"OpenAI"}, "Generate video"}}, std::nullopt, 125},
        {"whole words only: reviewed is no wait", {{{"Sheets"}, "Add the reviewed row"}}, std::nullopt, 5},
        {"a person named as the app", {{{" Reviewer "}, "Check the draft"}}, std::nullopt, std::nullopt},
        {"waiting for approval", {{{"Gmail"}, "Wait for APPROVAL"}}, std::nullopt, std::nullopt},
        {"only the platform", {{{"Make"}, "Run"}}, std::nullopt, std::nullopt},
        {"nothing proposed", {}, std::nullopt, std::nullopt},
        {"ready guide counts its modules",
            {{{"Gmail"}, "Send"}}, guideOf({{"Gmail", "Watch emails"}, {"Drive", "Download the attachment"}}), 10},
        {"guide not ready", {{{"Gmail"}, "Send"}}, guideOf({{"Gmail", "Watch emails"}}, "No trigger"),
            std::nullopt},
        {"a wait in the proposed steps overrides a guide", {{{"Gmail"}, "Pause a day"}},
            guideOf({{"Gmail", "Watch emails"}}), std::nullopt},
        {"a wait in a guide module", {}, guideOf({{"Gmail", "Sleep an hour"}}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkflowTiming::automatedSeconds(c.guide ? &*c.guide : nullptr, c.proposed), c.seconds) << c.name;
}

TEST(WorkflowTimingTest, DurationLabels)
{
    const std::string dash = "\xE2\x80\x94";
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "5 sec"},
        {2, "5 sec"},
        {12, "10 sec"},
        {12.5, "15 sec"},
        {58, "60 sec"},
        {59, "60 sec"},
        {60, "1 min"},
        {89, "1 min"},
        {90, "2 min"},
        {3'539, "59 min"},
        {3'570, "1 hr"},
        {5'400, "1 hr 30 min"},
        {130, "2 min"},
        {604'800, "168 hr"},
        {-1, dash},
        {604'800.5, dash},
        {std::numeric_limits<double>::infinity(), dash},
        {std::nan(""), dash},
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(WorkflowTiming::durationLabel(seconds), label) << seconds;
}

} // namespace
} // namespace skeinwell
