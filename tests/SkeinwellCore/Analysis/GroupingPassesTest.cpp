#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/GroupingInput.hpp"
#include "SkeinwellCore/Analysis/GroupingPasses.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "SkeinwellCore/Review/WorkflowReviewValidation.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
using ::testing::ElementsAre;

namespace {

constexpr std::string_view groupingModel = "gpt-6-luna";

std::vector<Activity> groupingScreens()
{
    return {timedScreen("obs-1", 1000, 1005, 5, "org.example.Tracker", "Tracker 1"),
        timedScreen("obs-2", 1010, 1015, 5, "org.example.Tracker", "Tracker 2"),
        timedScreen("obs-3", 1020, 1025, 5, "org.example.Tracker", "Tracker 3")};
}

// Fragments of about 9,000 bytes: two fit a 24,000-byte page, three do not.
std::vector<ToolRole> heavyFragments(std::size_t count)
{
    std::vector<ToolRole> fragments;
    for (std::size_t index = 1; index <= count; ++index)
        fragments.push_back({"f" + std::to_string(index), "Tracker", "reference", std::string(9'000, 'r'),
            {"Status"}, {"obs-" + std::to_string(index)}, false, {}});
    return fragments;
}

WorkflowGroup groupingGroup(std::vector<std::string> candidates, std::optional<std::string> role = "destination")
{
    WorkflowGroup group{.id = "g1",
        .candidateIDs = std::move(candidates),
        .task = "Update row status",
        .outcome = "Rows marked done",
        .groupingReason = "Same tracker rows.",
        .distinctFromOtherGroups = "Only job.",
        .evidenceIDs = {"obs-1"},
        .fieldRelationships = {},
        .requiredResults = std::nullopt,
        .unresolvedResults = std::nullopt,
        .toolRoles = std::nullopt};
    if (role)
        group.toolRoles = std::vector<ToolRole>{{"r1", "Tracker", *role, "Status edited", {"Status"}, {"obs-1"}, false, {}}};
    return group;
}

std::string groupingReply(const WorkflowReview& review)
{
    return FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(review), groupingModel);
}

struct GroupingHarness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{5000});
    TemporaryFolder root;
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<AnalysisResponseCache>(root.path() / "replies", clock.get());
    std::vector<Activity> screens = groupingScreens();
    std::size_t sends = 0;

    // One run of the passes over a transport that answers in turn with
    // `replies`; the validated review, or the error's text.
    std::variant<WorkflowReview, std::string> run(
        const std::vector<ToolRole>& fragments, const std::vector<std::string>& replies)
    {
        auto transport = std::make_shared<FakeResponsesTransport>();
        for (const std::string& reply : replies)
            transport->reply(std::string(AnalysisAPI::groupingResponseName), 200, reply);
        AnalysisRequestSession session(std::string(groupingModel), clock,
            {.transport = transport, .platform = nullptr, .cache = cache, .progress = {}, .usage = {}, .retryWait = {}});
        const AnalysisAPI::GroupingRun grouping{
            .key = "sk-test", .model = groupingModel, .context = "", .session = session, .stop = {}};
        try {
            WorkflowReview review = AnalysisAPI::groupedReview(grouping, fragments, screens);
            sends += transport->sent().size();
            return review;
        } catch (const std::exception& error) {
            sends += transport->sent().size();
            return std::string(error.what());
        }
    }
};

const WorkflowReview firstTwoGrouped{"Two grouped", {groupingGroup({"f1", "f2"})}, {}};
const WorkflowReview allThreeGrouped{"All grouped", {groupingGroup({"f1", "f2"})}, {{"f3", "Chat only"}}};

TEST(GroupingPassesTest, PassesUntilEveryFragmentIsAccountedFor)
{
    struct PassCase {
        std::string name;
        std::size_t fragments;
        std::vector<WorkflowReview> replies;
        std::size_t sends;
        std::string outcome; // the final summary, or the error
    };
    WorkflowReview droppingFirst = allThreeGrouped;
    droppingFirst.groups[0].candidateIDs = {"f2"};
    WorkflowReview citingUnseen = firstTwoGrouped;
    citingUnseen.discardedCandidates = {{"f3", "Early"}};
    WorkflowReview missingTask = firstTwoGrouped;
    missingTask.groups[0].task.clear();
    const std::string missed(AnalysisAPI::missedFindingsMessage);
    const std::vector<PassCase> cases = {
        {"two pages", 3, {firstTwoGrouped, allThreeGrouped}, 2, "All grouped"},
        {"a fragment not yet shown may be cited", 3, {citingUnseen, allThreeGrouped}, 2, "All grouped"},
        {"first page drops one it saw", 3, {WorkflowReview{"One", {groupingGroup({"f1"})}, {}}}, 1, missed},
        {"second page drops an earlier one", 3, {firstTwoGrouped, droppingFirst}, 2, missed},
        {"no fragments: one pass", 0, {WorkflowReview{"Nothing", {}, {}}}, 1, "Nothing"},
        {"a grouping rule broken", 3, {missingTask}, 1, "A workflow group lacked"},
    };
    for (const PassCase& test : cases) {
        GroupingHarness harness;
        std::vector<std::string> replies;
        for (const WorkflowReview& reply : test.replies)
            replies.push_back(groupingReply(reply));
        const auto outcome = harness.run(heavyFragments(test.fragments), replies);
        EXPECT_EQ(harness.sends, test.sends) << test.name;
        if (const auto* review = std::get_if<WorkflowReview>(&outcome))
            EXPECT_EQ(review->summary, test.outcome) << test.name;
        else
            EXPECT_EQ(std::get<std::string>(outcome).substr(0, test.outcome.size()), test.outcome) << test.name;
    }
}

TEST(GroupingPassesTest, TheSecondPageCarriesTheValidatedReviewAndTheRestOfTheFragments)
{
    GroupingHarness harness;
    auto transport = std::make_shared<FakeResponsesTransport>();
    transport->reply(std::string(AnalysisAPI::groupingResponseName), 200, groupingReply(firstTwoGrouped));
    transport->reply(std::string(AnalysisAPI::groupingResponseName), 200, groupingReply(allThreeGrouped));
    AnalysisRequestSession session(std::string(groupingModel), harness.clock,
        {.transport = transport, .platform = nullptr, .cache = nullptr, .progress = {}, .usage = {}, .retryWait = {}});
    const AnalysisAPI::GroupingRun run{
        .key = "sk-test", .model = groupingModel, .context = "\nCTX", .session = session, .stop = {}};
    const std::vector<ToolRole> fragments = heavyFragments(3);
    AnalysisAPI::groupedReview(run, fragments, harness.screens);
    const std::vector<HttpRequest> sent = transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    const nlohmann::json body = nlohmann::json::parse(sent[1].body);
    const std::string input = body["input"].get<std::string>();
    const WorkflowReview carried = validated(firstTwoGrouped, {}, std::set<std::string>{"f1", "f2"}, harness.screens);
    EXPECT_EQ(input,
        GroupingInput::next(fragments, 2, carried, harness.screens, "\nCTX", AnalysisAPI::defaultPageBudget).text);
    EXPECT_NE(input.find("\"f3\""), std::string::npos);
    EXPECT_EQ(input.find("\"f1\",\"observation\""), std::string::npos);
    EXPECT_TRUE(body["instructions"].get<std::string>().ends_with(AnalysisAPI::groupingPhase()));
    EXPECT_FALSE(body.contains("max_output_tokens") && body["max_output_tokens"].is_null());
    EXPECT_FALSE(body.contains("prompt_cache_key"));
}

TEST(GroupingPassesTest, ARunAfterMissedFindingsAsksAgainAndReplaysEarlierPasses)
{
    GroupingHarness harness;
    WorkflowReview droppingFirst = allThreeGrouped;
    droppingFirst.groups[0].candidateIDs = {"f2"};
    const std::vector<ToolRole> fragments = heavyFragments(3);
    EXPECT_EQ(std::get<std::string>(
                  harness.run(fragments, {groupingReply(firstTwoGrouped), groupingReply(droppingFirst)})),
        AnalysisAPI::missedFindingsMessage);
    harness.sends = 0;
    const auto repeated = harness.run(fragments, {groupingReply(allThreeGrouped)});
    ASSERT_TRUE(std::holds_alternative<WorkflowReview>(repeated));
    EXPECT_EQ(harness.sends, 1u); // the first pass came from the cache
    // A reply that breaks a grouping rule is refused too: the next run asks
    // the model again instead of failing the same way from the cache.
    WorkflowReview missingTask = firstTwoGrouped;
    missingTask.groups[0].task.clear();
    GroupingHarness broken;
    EXPECT_EQ(std::get<std::string>(broken.run(fragments, {groupingReply(missingTask)})).substr(0, 23),
        "A workflow group lacked");
    broken.sends = 0;
    const auto retried = broken.run(fragments, {groupingReply(firstTwoGrouped), groupingReply(allThreeGrouped)});
    ASSERT_TRUE(std::holds_alternative<WorkflowReview>(retried));
    EXPECT_EQ(broken.sends, 2u);
}

// Fragments full of quotes and backslashes: the page text is escaped once
// more inside the body, so a page within its 24,000-byte budget can make a
// body over the 48,000-byte cap. Every page is cut so that its body fits.
TEST(GroupingPassesTest, PagesOfQuoteHeavyFragmentsFitTheBodyCap)
{
    std::vector<ToolRole> fragments;
    for (std::size_t index = 1; index <= 6; ++index) {
        std::string observation;
        for (std::size_t part = 0; part < 700; ++part)
            observation += "\"C:\\\\";
        fragments.push_back({"f" + std::to_string(index), "Tracker", "reference", observation, {"Status"},
            {"obs-" + std::to_string(1 + index % 3)}, false, {}});
    }
    std::vector<std::string> everyID;
    for (const ToolRole& fragment : fragments)
        everyID.push_back(fragment.id);
    const std::string groupedAll = groupingReply(WorkflowReview{"All grouped", {groupingGroup(everyID)}, {}});

    GroupingHarness harness;
    const AnalysisAPI::BodyMeasure body(AnalysisAPI::groupingRequestContent({}, groupingModel));
    // Measured by its text alone, the first page would be refused before
    // sending, on every retry.
    const std::string textOnlyPage
        = GroupingInput::next(fragments, 0, std::nullopt, harness.screens, "", AnalysisAPI::defaultPageBudget).text;
    ASSERT_GT(body.bytes(textOnlyPage), AnalysisAPI::defaultBodyCap);

    auto transport = std::make_shared<FakeResponsesTransport>();
    for (std::size_t pass = 0; pass < fragments.size(); ++pass)
        transport->reply(std::string(AnalysisAPI::groupingResponseName), 200, groupedAll);
    AnalysisRequestSession session(std::string(groupingModel), harness.clock,
        {.transport = transport, .platform = nullptr, .cache = nullptr, .progress = {}, .usage = {}, .retryWait = {}});
    const AnalysisAPI::GroupingRun run{
        .key = "sk-test", .model = groupingModel, .context = "", .session = session, .stop = {}};
    EXPECT_EQ(AnalysisAPI::groupedReview(run, fragments, harness.screens).summary, "All grouped");
    const std::vector<HttpRequest> sent = transport->sent();
    ASSERT_GT(sent.size(), 1u);
    for (const HttpRequest& request : sent) {
        EXPECT_LE(request.body.size(), AnalysisAPI::defaultBodyCap);
        EXPECT_EQ(request.body.size(), body.bytes(nlohmann::json::parse(request.body)["input"].get<std::string>()));
    }
}

TEST(GroupingPassesTest, TheDiagnosticAndTheRouteAfterGrouping)
{
    WorkflowGroup twoRoles = groupingGroup({"f1"});
    twoRoles.toolRoles = std::vector<ToolRole>{{"r1", "Sheet", "reference", "", {}, {"obs-1"}, false, {}},
        {"r2", "Shop", "destination", "", {}, {"obs-1"}, true, {}}};
    WorkflowGroup noRoles = groupingGroup({"f2"}, std::nullopt);
    noRoles.id = "g2";
    const WorkflowReview review{"Two jobs", {twoRoles, noRoles}, {{"f3", "Chat only"}}};
    const std::vector<Activity> screens = groupingScreens();
    const AnalysisDiagnostic diagnostic = AnalysisAPI::groupingDiagnostic(review, screens);
    EXPECT_EQ(diagnostic.stage, "Workflow grouping");
    EXPECT_THAT(diagnostic.observationIDs, ElementsAre("obs-1", "obs-2", "obs-3"));
    EXPECT_EQ(diagnostic.modelSummary, "Two jobs");
    EXPECT_THAT(diagnostic.decisions,
        ElementsAre("g1: Update row status. Outcome: Rows marked done. Same tracker rows. Distinction: Only job. Roles: "
                    "Sheet=reference (change witnessed: false); Shop=destination (change witnessed: true)",
            "g2: Update row status. Outcome: Rows marked done. Same tracker rows. Distinction: Only job. Roles: ",
            "f3: discarded — Chat only"));

    const std::vector<AnalysisDiagnostic> earlier = {diagnostic};
    const AnalysisAPI::GroupingRoute toDesign = AnalysisAPI::routedGroups(review, earlier, screens);
    EXPECT_FALSE(toDesign.result);
    ASSERT_EQ(toDesign.withDestination.size(), 1u);
    EXPECT_EQ(toDesign.withDestination[0].id, "g1");
    ASSERT_EQ(toDesign.withoutDestination.size(), 1u);

    const AnalysisAPI::GroupingRoute empty
        = AnalysisAPI::routedGroups(WorkflowReview{"Nothing here", {}, {}}, earlier, screens);
    ASSERT_TRUE(empty.result);
    EXPECT_TRUE(empty.result->opportunities.empty());
    ASSERT_EQ(empty.result->diagnostics->size(), 2u);
    EXPECT_EQ(empty.result->diagnostics->back().stage, AnalysisAPI::noGroupsStage);

    WorkflowGroup uncertain = groupingGroup({"f1"}, "reference");
    WorkflowGroup secondUncertain = groupingGroup({"f2"}, std::nullopt);
    secondUncertain.id = "g2";
    const AnalysisAPI::GroupingRoute unclear
        = AnalysisAPI::routedGroups(WorkflowReview{"Unclear", {uncertain, secondUncertain}, {}}, earlier, screens);
    ASSERT_TRUE(unclear.result);
    EXPECT_EQ(unclear.result->diagnostics->back().stage, AnalysisAPI::clarificationStage);
    // One clarification per group went into the check, in review order.
    const std::vector<Opportunity>& asked = unclear.result->diagnostics->back().proposed;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].workflow->id, "g1");
    EXPECT_EQ(asked[1].workflow->id, "g2");
}

} // namespace
