#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/DesignReviewPlan.hpp"
#include "SkeinwellCore/Analysis/WorkflowDesign.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
using ::testing::ElementsAre;

namespace {

constexpr std::string_view designSol = "gpt-6.1-sol";
constexpr std::string_view designOther = "gpt-6-luna";
const std::string designContext = "\nREVIEW CONTEXT:\nThe owner runs a small shop.";

Activity designObservation(std::string id, int minute, std::string title, std::string text)
{
    const std::string time = "2026-03-02T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00Z";
    return storedObservation(std::move(id), time, "Firefox", "firefox", std::move(title), std::move(text));
}

// ---- The batch plan ---------------------------------------------------------------

std::string failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// A screen whose compact record is exactly `bytes` long, padded after
// `text`, which may hold characters of several UTF-8 lengths.
Activity sizedObservation(std::string id, int minute, std::size_t bytes, std::string text = "")
{
    Activity entry = designObservation(std::move(id), minute, "Orders " + std::to_string(minute) + " — Shop", text);
    // The record's other fields grow with the text too, so pad until the
    // size is reached.
    for (std::size_t size = ObservationCompression::text({&entry, 1}).size(); size < bytes;
         size = ObservationCompression::text({&entry, 1}).size())
        entry.text += std::string(std::max<std::size_t>((bytes - size) / 2, 1), 'x');
    EXPECT_EQ(ObservationCompression::text({&entry, 1}).size(), bytes);
    return entry;
}

struct PlanBudget {
    std::size_t limit;
    std::size_t reserve;
};

TEST(DesignReviewPlanTest, OneBatchUpToTheLimitThenBatchesWithinTheRoom)
{
    const std::string group = R"([{"id":"group-1"}])";
    const std::size_t prefixBytes = DesignReviewPlan::prefix(group, "", designContext).size();
    for (const auto& [model, budget] : {std::pair{designSol, PlanBudget{128'000, 16'000}},
             std::pair{designOther, PlanBudget{24'000, 6'000}}}) {
        SCOPED_TRACE(model);
        // Three screens whose whole text (two line feeds) meets the limit
        // exactly with the prefix and the four bytes of "null".
        const std::size_t each = (budget.limit - prefixBytes - 4 - 2) / 3;
        std::vector<Activity> entries = {sizedObservation("obs-1", 1, each), sizedObservation("obs-2", 2, each),
            sizedObservation("obs-3", 3, budget.limit - prefixBytes - 4 - 2 - 2 * each)};
        ASSERT_EQ(prefixBytes + 4 + ObservationCompression::text(entries).size(), budget.limit);

        const DesignReviewPlan whole(entries, group, designContext, model);
        EXPECT_EQ(whole.byteLimit(), budget.limit);
        ASSERT_EQ(whole.batches().size(), 1u);
        EXPECT_EQ(whole.batches()[0].entries.size(), 3u);

        entries.back().text += "x";
        const DesignReviewPlan split(entries, group, designContext, model);
        const std::size_t room = budget.limit - prefixBytes - budget.reserve;
        EXPECT_GT(split.batches().size(), 1u);
        for (const AnalysisInput& batch : split.batches())
            EXPECT_LE(ObservationCompression::text(batch.entries).size(), room);
    }
}

TEST(DesignReviewPlanTest, TheRoomIsMeasuredInBytesOfTheCompactText)
{
    const std::string group = R"([{"id":"group-1"}])";
    const std::size_t prefixBytes = DesignReviewPlan::prefix(group, "", designContext).size();
    const std::size_t room = 24'000 - prefixBytes - 6'000;
    // Accented and CJK characters take two and three bytes: the room counts
    // bytes, so a screen of exactly `room` bytes fits and one more does not.
    const std::string wide = "Cafe\u0301 na\u00efve \u53d7\u6ce8\u756a\u53f7 \u00e9t\u00e9 ";
    for (const std::size_t bytes : {room, room + 1}) {
        SCOPED_TRACE(bytes);
        const std::vector<Activity> entries
            = {sizedObservation("obs-1", 1, bytes, wide), sizedObservation("obs-2", 2, 9'000, wide)};
        const std::string failure = failureOf([&] { DesignReviewPlan(entries, group, designContext, designOther); });
        EXPECT_EQ(failure, bytes == room ? "" : DesignReviewPlan::observationTooLargeMessage);
    }
}

TEST(DesignReviewPlanTest, APrefixThatLeavesNoRoomFails)
{
    const std::vector<Activity> entries = {sizedObservation("obs-1", 1, 20'000), sizedObservation("obs-2", 2, 9'000)};
    const std::size_t emptyPrefix = DesignReviewPlan::prefix("", "", "").size();
    // The room is 24,000 minus the prefix minus the reserve of 6,000.
    const struct {
        std::size_t room;
        std::string_view failure;
    } cases[] = {
        {1, DesignReviewPlan::observationTooLargeMessage},
        {0, DesignReviewPlan::tooLittleRoomMessage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.room);
        const std::string context(24'000 - 6'000 - row.room - emptyPrefix, 'c');
        EXPECT_EQ(failureOf([&] { DesignReviewPlan(entries, "", context, designOther); }), row.failure);
    }
    EXPECT_TRUE(DesignReviewPlan({}, "", "", designOther).batches().empty());
}

TEST(DesignReviewPlanTest, ThePrefixHeadsEveryDesignText)
{
    EXPECT_EQ(DesignReviewPlan::prefix("[G]", "null", "\nCONTEXT"),
        "REVIEWED WORKFLOW GROUPS:\n[G]\n" + std::string(ObservationCompression::instructions)
            + "\nPREVIOUS DRAFT (fallible; revise or reject using new evidence):\nnull\nCONTEXT\nNEXT ORIGINAL "
              "SCREENS:\n");
}

// ---- The design stage -------------------------------------------------------------

WorkflowGroup designGroup(std::string id, std::vector<std::string> evidence, std::string role = "destination",
    bool changeObserved = false)
{
    ToolRole destination;
    destination.tool = "Ledger";
    destination.role = std::move(role);
    destination.observation = "Invoices are typed in";
    destination.evidenceIDs = {evidence.back()};
    destination.changeObserved = changeObserved;
    WorkflowGroup group;
    group.id = std::move(id);
    group.candidateIDs = {"batch-1-fragment-1"};
    group.task = "Log orders in the ledger";
    group.outcome = "Every order has an invoice";
    group.groupingReason = "Same customer";
    group.distinctFromOtherGroups = "Only group";
    group.evidenceIDs = evidence;
    group.toolRoles = std::vector<ToolRole>{destination};
    return group;
}

// The group a model may echo back; the stage replaces it.
WorkflowGroup modelGroup()
{
    WorkflowGroup group;
    group.id = "model-group";
    return group;
}

// A design every check accepts, its steps citing `cited`.
Opportunity designedProposal(std::vector<std::string> cited, std::string title = "Log orders in the ledger")
{
    std::vector<std::string> all = cited;
    return {
        .id = "model-chosen",
        .title = std::move(title),
        .summary = "Orders are copied into the ledger by hand.",
        .tools = {"Shop", "Ledger"},
        .trigger = "New order",
        .steps = {"Copy the order into a new invoice"},
        .evidenceIDs = cited,
        .question = "Is every order copied?",
        .caveat = "Check ledger access.",
        .workflow = modelGroup(),
        .hypothesis = WorkflowHypothesis{
            .pattern = "Each order reappears as an invoice",
            .confidence = "likely",
            .observedSteps = {{"Shop", "An order", {cited.front()}}, {"Ledger", "Its invoice", std::move(all)}},
            .assumptions = {"Invoices are typed by hand"},
            .feasibilityChecks = {"Check the ledger API"},
            .benefit = "Invoices appear by themselves",
        },
        .feedback = "unreviewed",
    };
}

std::string slotsJson(const std::vector<std::pair<std::string, std::optional<Opportunity>>>& slots)
{
    nlohmann::json answer = nlohmann::json::object();
    for (const auto& [name, suggestion] : slots)
        answer[name] = suggestion ? suggestion->toJson() : nlohmann::json(nullptr);
    return AnalysisAPI::jsonText(answer);
}

class DesignStageTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    TemporaryFolder root;
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<AnalysisResponseCache>(root.path() / "replies", clock.get());
    std::vector<Activity> entries = {
        designObservation("work-1", 1, "Orders — Shop admin", "Order 1001 for Ada Lovelace"),
        designObservation("work-2", 2, "Invoices — Ledger", "Invoice 55 for Ada Lovelace"),
        designObservation("work-3", 3, "Orders — Shop admin", "Order 1002 for Alan Turing"),
        designObservation("work-4", 4, "Invoices — Ledger", "Invoice 56 for Alan Turing"),
    };
    AnalysisPlan plan{entries, 1'000'000, ""};
    WorkflowReview review{.summary = "Orders become invoices.", .groups = {}, .discardedCandidates = {}};
    std::vector<std::string> progress;

    void answerDesign(const std::string& answer)
    {
        transport->reply("workflow_design", 200, FakeResponsesTransport::completedReply(answer));
    }

    AnalysisResult design(std::vector<WorkflowGroup> withDestination, std::vector<WorkflowGroup> without = {},
        std::string_view model = designSol, std::vector<AnalysisImage> images = {})
    {
        AnalysisRequestSession session(std::string(model), clock,
            {.transport = transport, .platform = nullptr, .cache = cache,
                .progress = [this](std::string text) { progress.push_back(std::move(text)); }, .usage = {}, .retryWait = {}});
        AnalysisDiagnostic grouping{"Workflow grouping", {}, "Grouped.", {}, {}};
        return AnalysisAPI::designedResult(review, withDestination, without, {grouping}, plan, designContext, "sk-test",
            model, images, session, {});
    }

    bool cached(const HttpRequest& request) const { return cache->load<WorkflowDesignAnswer>(request.body).has_value(); }
};

TEST_F(DesignStageTest, UnexpectedSlotsFailAndLeaveNoCachedReply)
{
    const std::vector<std::vector<std::pair<std::string, std::optional<Opportunity>>>> answers = {
        {{"group-1", designedProposal({"work-1", "work-2"})}, {"group-2", std::nullopt}},
        {},
        {{"group-2", designedProposal({"work-1", "work-2"})}},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(slotsJson(answer));
        transport = std::make_shared<FakeResponsesTransport>();
        answerDesign(slotsJson(answer));
        EXPECT_EQ(failureOf([&] { design({designGroup("group-1", {"work-1", "work-2"})}); }),
            AnalysisAPI::unexpectedSlotsMessage);
        ASSERT_EQ(transport->sent().size(), 1u);
        EXPECT_FALSE(cached(transport->sent().front()));
    }
}

TEST_F(DesignStageTest, ADesignCarriesItsGroupAndAnUnwitnessedDestinationIsOnlyPossible)
{
    const struct {
        std::string role;
        bool changeObserved;
        std::string confidence;
    } cases[] = {
        {"destination", false, "possible"},
        {"both", false, "possible"},
        {"destination", true, "likely"},
        {"Destination", false, "likely"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.role + (row.changeObserved ? " changed" : " unchanged"));
        transport = std::make_shared<FakeResponsesTransport>();
        cache->clear();
        answerDesign(slotsJson({{"group-1", designedProposal({"work-1", "work-2"})}}));
        const WorkflowGroup group = designGroup("group-1", {"work-1", "work-2"}, row.role, row.changeObserved);

        const AnalysisResult result = design({group});

        ASSERT_EQ(result.opportunities.size(), 1u);
        const Opportunity& kept = result.opportunities.front();
        ASSERT_TRUE(kept.workflow && kept.hypothesis);
        EXPECT_EQ(kept.workflow->id, "group-1");
        EXPECT_EQ(kept.hypothesis->confidence, row.confidence);
        ASSERT_TRUE(result.diagnostics);
        EXPECT_EQ(result.diagnostics->front().stage, "Workflow grouping");
        EXPECT_EQ(result.diagnostics->back().stage, SuggestionValidation::workflowChecksStage);
    }
}

TEST_F(DesignStageTest, SuggestionsComeBeforeClarificationsWithTheirOwnProgress)
{
    transport->answer("workflow_design", [](const HttpRequest& request, std::stop_token) {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        const std::string slot = body["text"]["format"]["schema"]["required"][0].get<std::string>();
        const std::vector<std::string> cited
            = slot == "group-a" ? std::vector<std::string>{"work-1", "work-2"} : std::vector<std::string>{"work-3", "work-4"};
        const std::string answer = slotsJson({{slot, designedProposal(cited, "Design " + slot)}});
        return HttpResponse{FakeResponsesTransport::completedReply(answer), 200, {}};
    });
    // A group without a destination: two reference tools on two screens.
    WorkflowGroup unresolved = designGroup("group-c", {"work-1", "work-4"}, "reference");
    ToolRole shop = unresolved.toolRoles->front();
    shop.tool = "Shop";
    shop.evidenceIDs = {"work-1"};
    unresolved.toolRoles->push_back(shop);
    const AnalysisResult result = design(
        {designGroup("group-a", {"work-1", "work-2"}), designGroup("group-b", {"work-3", "work-4"})}, {unresolved});

    std::vector<std::string> groups;
    for (const Opportunity& opportunity : result.opportunities)
        groups.push_back(opportunity.workflow ? opportunity.workflow->id : "");
    EXPECT_THAT(groups, ElementsAre("group-a", "group-b", "group-c"));
    EXPECT_TRUE(result.opportunities.back().asksForClarification());
    EXPECT_THAT(progress, ElementsAre("Preparing suggestion 1 of 2…", "Preparing suggestion 2 of 2…"));
}

// Two screens of 12,000 bytes: on the smaller model each is a batch of
// its own.
class DesignBatchesTest : public DesignStageTest {
protected:
    void SetUp() override
    {
        entries = {sizedObservation("work-1", 1, 12'000, "Order 1001 for Ada Lovelace "),
            sizedObservation("work-2", 2, 12'000, "Invoice 55 for Ada Lovelace ")};
        entries[1].title = "Invoices — Ledger";
        plan = AnalysisPlan(entries, 1'000'000, "");
    }

    AnalysisResult designTwoBatches()
    {
        return design({designGroup("group-1", {"work-1", "work-2"})}, {}, designOther);
    }
};

TEST_F(DesignBatchesTest, EachBatchRevisesTheDraftOfThePrevious)
{
    Opportunity first = designedProposal({"work-1"});
    answerDesign(slotsJson({{"group-1", first}}));
    answerDesign(slotsJson({{"group-1", designedProposal({"work-1", "work-2"}, "Revised")}}));

    const AnalysisResult result = designTwoBatches();

    const std::vector<HttpRequest> sent = transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    const std::string secondText = nlohmann::json::parse(sent[1].body)["input"].get<std::string>();
    first.id = "group-1";
    first.workflow.reset();
    EXPECT_NE(secondText.find("(fallible; revise or reject using new evidence):\n" + AnalysisAPI::jsonText(first)
                  + designContext + "\nNEXT ORIGINAL SCREENS:\n"),
        std::string::npos);
    ASSERT_EQ(result.opportunities.size(), 1u);
    EXPECT_EQ(result.opportunities[0].title, "Revised");
}

TEST_F(DesignBatchesTest, ANullSlotInTheLastBatchDropsTheDraft)
{
    answerDesign(slotsJson({{"group-1", designedProposal({"work-1"})}}));
    answerDesign(slotsJson({{"group-1", std::nullopt}}));
    EXPECT_TRUE(designTwoBatches().opportunities.empty());
    EXPECT_EQ(transport->sent().size(), 2u);
}

TEST_F(DesignBatchesTest, EarlierScreensMayBeCitedOnlyThroughTheDraft)
{
    Opportunity unsupported = designedProposal({"work-1"});
    unsupported.hypothesis.reset();
    answerDesign(slotsJson({{"group-1", unsupported}}));
    answerDesign(slotsJson({{"group-1", designedProposal({"work-1", "work-2"})}}));
    EXPECT_EQ(failureOf([&] { designTwoBatches(); }), AnalysisAPI::unreviewedCitationMessage);
    std::vector<HttpRequest> sent = transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(cached(sent[0]));
    EXPECT_FALSE(cached(sent[1]));

    // The repeated run replays the first batch and asks again for the second.
    transport = std::make_shared<FakeResponsesTransport>();
    answerDesign(slotsJson({{"group-1", std::nullopt}}));
    EXPECT_EQ(failureOf([&] { designTwoBatches(); }), "");
    ASSERT_EQ(transport->sent().size(), 1u);
    EXPECT_EQ(transport->sent().front().body, sent[1].body);
}

TEST_F(DesignBatchesTest, ADraftThatOutgrowsItsReserveFails)
{
    Opportunity wordy = designedProposal({"work-1"});
    wordy.summary = std::string(12'000, 'w');
    answerDesign(slotsJson({{"group-1", wordy}}));
    EXPECT_EQ(failureOf([&] { designTwoBatches(); }), AnalysisAPI::draftOverBudgetMessage);
    EXPECT_EQ(transport->sent().size(), 1u);
}

// Screens full of quotes and backslashes fit the smaller model's text
// budget in one batch, but escaped once more inside the body they would
// pass its 48,000-byte cap on every retry: the batch is cut so that each
// body fits, and the rest is designed on top of the first part's draft.
TEST_F(DesignStageTest, QuoteHeavyScreensAreCutToFitTheBodyCap)
{
    std::string quoted;
    for (int i = 0; i < 1'250; ++i)
        quoted += "\"\\";
    entries = {sizedObservation("work-1", 1, 6'500, quoted), sizedObservation("work-2", 2, 6'500, quoted),
        sizedObservation("work-3", 3, 6'500, quoted)};
    plan = AnalysisPlan(entries, 1'000'000, "");
    const WorkflowGroup group = designGroup("group-1", {"work-1", "work-2", "work-3"});
    const std::string groupJSON = AnalysisAPI::jsonText(std::vector<WorkflowGroup>{group});
    const DesignReviewPlan planned(entries, groupJSON, designContext, designOther);
    ASSERT_EQ(planned.batches().size(), 1u);
    const std::string wholeText
        = DesignReviewPlan::prefix(groupJSON, "null", designContext) + ObservationCompression::text(entries);
    // Escaped once more with the design instructions alone, the one batch
    // is already within a few thousand bytes of the cap; the analyst
    // instructions and the schema take it over.
    ASSERT_GT(AnalysisAPI::escapedBytes(wholeText) + AnalysisAPI::designInstructions().size(),
        AnalysisAPI::defaultBodyCap - 4'000);

    // Later parts cite the first screen through the draft only.
    for (int part = 0; part < 3; ++part)
        answerDesign(slotsJson({{"group-1", designedProposal({"work-1"})}}));
    design({group}, {}, designOther);

    const std::vector<HttpRequest> sent = transport->sent();
    ASSERT_GE(sent.size(), 2u);
    std::vector<std::string> shown;
    for (const HttpRequest& request : sent) {
        EXPECT_LE(request.body.size(), AnalysisAPI::defaultBodyCap);
        const std::string input = nlohmann::json::parse(request.body)["input"].get<std::string>();
        for (const char* id : {"work-1", "work-2", "work-3"})
            if (input.find(std::string("\"id\":\"") + id + "\"") != std::string::npos)
                shown.push_back(id);
    }
    EXPECT_THAT(shown, ElementsAre("work-1", "work-2", "work-3"));
}

TEST_F(DesignStageTest, BatchImagesKeepTheRunOrder)
{
    answerDesign(slotsJson({{"group-1", designedProposal({"work-1", "work-2"})}}));
    const std::vector<AnalysisImage> images
        = {attachedImage("img-2", "work-2"), attachedImage("img-3", "work-3"), attachedImage("img-1", "work-1")};
    design({designGroup("group-1", {"work-1", "work-2"})}, {}, designSol, images);

    const nlohmann::json body = nlohmann::json::parse(transport->sent().front().body);
    std::vector<std::string> labels;
    for (const nlohmann::json& part : body["input"][0]["content"])
        if (part["type"] == "input_text" && part["text"].get<std::string>().starts_with("User-attached image "))
            labels.push_back(part["text"].get<std::string>().substr(20, 5));
    EXPECT_THAT(labels, ElementsAre("img-2", "img-1"));
    EXPECT_EQ(body["text"]["format"]["name"], "workflow_design");
    EXPECT_THAT(body["instructions"].get<std::string>(), ::testing::HasSubstr(std::string(AnalysisAPI::designInstructions())));
}

TEST(DesignInstructionsTest, SevenSectionsOpenWithTheirFixedLines)
{
    const std::string_view text = AnalysisAPI::designInstructions();
    const std::string_view openings[] = {
        "Design at most ONE useful automation suggestion for each reviewed workflow group.\n",
        "\nUSER-FACING VOICE: You are Tavrin, a smart, friendly work mate pointing out a useful shortcut.\n",
        "\nVALUE HIERARCHY — make the opportunity clear in five seconds, in this order:\n",
        "\nIMPORTANT DISTINCTION: one-time setup is different from ongoing manual work.\n",
        "\nEDIT BEFORE RETURNING: remove duplicate facts across headings, action labels and descriptions.\n",
        "\nKeep detailed implementation in steps, and evidence/assumptions/diagnostics in their existing\n",
        "\nSTYLE EXAMPLE ONLY — never evidence, never assume these fields/apps for the actual session:\n",
    };
    std::size_t at = 0;
    for (const std::string_view opening : openings) {
        const std::size_t found = text.find(opening, at);
        ASSERT_NE(found, std::string_view::npos) << opening;
        at = found + opening.size();
    }
    EXPECT_TRUE(text.ends_with("including creative work and jobs spanning many apps."));
}

} // namespace
