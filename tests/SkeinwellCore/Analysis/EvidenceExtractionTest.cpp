#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/EvidenceExtraction.hpp"
#include "SkeinwellCore/Analysis/EvidencePreparation.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using Mode = EvidenceLedger::ReuseMode;

namespace {

constexpr std::string_view extractionSol = "gpt-6.1-sol";
constexpr std::string_view extractionLuna = "gpt-6-luna";
constexpr std::string_view extractionKey = "sk-test";
// 55 characters: substantial.
constexpr std::string_view longScreenText = "Order 1042 for the Berlin customer is waiting for review";

Activity extractionObservation(std::string id, double offset, std::string text, std::string title = "")
{
    Activity entry = screenshotObservation(std::move(id), offset, 5, title.empty() ? "Shop admin" : title);
    entry.text = std::move(text);
    return entry;
}

ToolRole extractionFragment(std::vector<std::string> evidence, std::string tool = "Shop admin")
{
    return {"model-id", std::move(tool), "reference", "Order details are open.", {"Order", "Customer"},
        std::move(evidence), false, {}};
}

std::string reportText(std::vector<ToolRole> fragments, std::string summary = "Orders were checked.")
{
    return AnalysisAPI::jsonText(ToolEvidenceReport{std::move(summary), std::move(fragments), std::nullopt});
}

// A completed reply; without a model the reply carries no "model" at all.
HttpResponse extractionReply(std::string_view answer, std::optional<std::string_view> model)
{
    nlohmann::json reply = nlohmann::json::parse(FakeResponsesTransport::completedReply(answer, model.value_or("")));
    if (!model)
        reply.erase("model");
    return {reply.dump(), 200, {}};
}

// The observation ids an extraction request shows the model, in order.
std::vector<std::string> requestedIDs(const HttpRequest& request)
{
    const nlohmann::json body = nlohmann::json::parse(request.body);
    const nlohmann::json& input = body["input"];
    const std::string text = input.is_string() ? input.get<std::string>()
                                               : input[0]["content"][0]["text"].get<std::string>();
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const nlohmann::json line = nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.contains("id"))
            ids.push_back(line["id"].get<std::string>());
        start = end + 1;
    }
    return ids;
}

std::string responseNameOf(const HttpRequest& request)
{
    return nlohmann::json::parse(request.body)["text"]["format"]["name"].get<std::string>();
}

// Answers every extraction request with one fragment per observation shown.
FakeResponsesTransport::Answer citingEveryObservation(std::optional<std::string> model = std::string(extractionLuna))
{
    return [model](const HttpRequest& request, std::stop_token) {
        std::vector<ToolRole> fragments;
        for (const std::string& id : requestedIDs(request))
            fragments.push_back(extractionFragment({id}, "Tool of " + id));
        return extractionReply(reportText(std::move(fragments)), model);
    };
}

std::string outcomeOf(const std::function<std::string()>& run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::string toolsOf(const ToolEvidenceReport& report)
{
    std::string tools = "kept:";
    for (const ToolRole& fragment : report.observations)
        tools += (tools.size() == 5 ? "" : ",") + fragment.tool;
    return tools;
}

struct ExtractionHarness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(screenshotEpoch + 1000);
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    TemporaryFolder root;
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<AnalysisResponseCache>(root.path() / "replies", clock.get());
    EvidenceLedger ledger{root.path() / "evidence-parts"};

    AnalysisRequestSession session(std::string_view model, bool withCache = true)
    {
        return AnalysisRequestSession(std::string(model), clock,
            {.transport = transport, .platform = nullptr, .cache = withCache ? cache : nullptr, .progress = {}, .usage = {}, .retryWait = {}});
    }

    std::vector<std::string> sentNames() const
    {
        std::vector<std::string> names;
        for (const HttpRequest& request : transport->sent())
            names.push_back(responseNameOf(request));
        return names;
    }
};

// ---- Report checks ----------------------------------------------------------------

struct ReportCheckCase {
    std::string_view runModel;
    std::optional<std::string_view> replyModel;
    std::string_view reply; // "undecodable", "dropping", "uncited", "sound", "incomplete"
    std::vector<std::string> sent;
    std::string outcome; // the kept tools, or the start of the error
};

const std::vector<std::string> firstOnly = {"tool_evidence"};
const std::vector<std::string> withFallback = {"tool_evidence", "tool_evidence_fallback"};
const std::string unreadable(AnalysisAPI::unreadableReportMessage);
const std::string unmatched(AnalysisAPI::unmatchedReportMessage);

TEST(BatchExtractionTest, OneTableOfModelsAndReplies)
{
    const std::vector<ReportCheckCase> cases = {
        {extractionSol, std::nullopt, "undecodable", firstOnly, unreadable},
        {extractionSol, "gpt-6-luna", "undecodable", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6-luna-2028-02-29", "undecodable", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6-luna-2028-02-30", "undecodable", firstOnly, unreadable},
        {extractionSol, "gpt-6.1-sol", "undecodable", firstOnly, unreadable},
        {extractionSol, std::nullopt, "dropping", firstOnly, "kept:Shop admin"},
        {extractionSol, "gpt-6-luna", "dropping", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6-luna-2028-02-29", "dropping", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6.1-sol", "dropping", firstOnly, unmatched},
        {extractionSol, std::nullopt, "uncited", firstOnly, "kept:Shop admin"},
        {extractionSol, "gpt-6-luna", "uncited", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6-luna-2028-02-29", "uncited", withFallback, "kept:Fallback sheet"},
        {extractionSol, "gpt-6.1-sol", "uncited", firstOnly, "kept:Shop admin"},
        {extractionSol, std::nullopt, "sound", firstOnly, "kept:Shop admin"},
        {extractionSol, "gpt-6-luna", "sound", firstOnly, "kept:Shop admin"},
        {extractionSol, "gpt-6.1-sol", "sound", firstOnly, "kept:Shop admin"},
        // A reply the service check refuses never leads to the fallback.
        {extractionSol, "gpt-6-luna", "incomplete", firstOnly, "Understanding your work…: "},
        {extractionLuna, "gpt-6-luna", "undecodable", firstOnly, unreadable},
        {extractionLuna, std::nullopt, "dropping", firstOnly, "kept:Shop admin"},
        {extractionLuna, "gpt-6-luna", "dropping", firstOnly, unmatched},
        {extractionLuna, "gpt-6-luna", "uncited", firstOnly, "kept:Shop admin"},
        {extractionLuna, "gpt-6-luna", "sound", firstOnly, "kept:Shop admin"},
    };
    const AnalysisInput batch({extractionObservation("obs-1", 0, std::string(longScreenText)),
        extractionObservation("obs-2", 10, "Orders")});
    for (const ReportCheckCase& row : cases) {
        SCOPED_TRACE(std::string(row.runModel) + " / " + std::string(row.replyModel.value_or("no model")) + " / "
            + std::string(row.reply));
        ExtractionHarness harness;
        std::string answer;
        if (row.reply == "undecodable")
            answer = R"({"summary":"Orders were checked."})";
        else if (row.reply == "dropping")
            answer = reportText({extractionFragment({"obs-1", "obs-2"}), extractionFragment({"obs-9"}, "Ghost")});
        else if (row.reply == "uncited")
            answer = reportText({extractionFragment({"obs-2"})});
        else
            answer = reportText({extractionFragment({"obs-1", "obs-2"})});
        HttpResponse reply = extractionReply(answer, row.replyModel);
        if (row.reply == "incomplete") {
            nlohmann::json body = nlohmann::json::parse(reply.body);
            body["status"] = "incomplete";
            reply.body = body.dump();
        }
        harness.transport->reply("tool_evidence", reply.statusCode, reply.body);
        harness.transport->reply("tool_evidence_fallback", 200,
            extractionReply(reportText({extractionFragment({"obs-1", "obs-2"}, "Fallback sheet")}), "gpt-6.1-sol")
                .body);
        AnalysisRequestSession session = harness.session(row.runModel, false);
        const AnalysisAPI::ExtractionRun run{extractionKey, row.runModel, session, {}};

        const std::string outcome
            = outcomeOf([&] { return toolsOf(AnalysisAPI::extract(run, batch, {}, std::nullopt)); });

        EXPECT_THAT(outcome, StartsWith(row.outcome));
        EXPECT_EQ(harness.sentNames(), row.sent);
    }
}

TEST(BatchExtractionTest, TheFallbackIsCheckedWholeAndNeverAskedAgain)
{
    const AnalysisInput batch({extractionObservation("obs-1", 0, std::string(longScreenText))});
    const struct {
        std::string fallback;
        std::string outcome;
    } cases[] = {
        // Weak again: returned, since a fallback is never checked for strength.
        {reportText({}), "kept:"},
        {reportText({extractionFragment({"obs-1"}), extractionFragment({"obs-7"})}), unmatched},
        // The session's decoding error passes unchanged.
        {R"({"observations":[]})", "summary: "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fallback);
        ExtractionHarness harness;
        harness.transport->reply("tool_evidence", 200, extractionReply("not a report", "gpt-6-luna").body);
        harness.transport->reply("tool_evidence_fallback", 200, extractionReply(row.fallback, std::nullopt).body);
        AnalysisRequestSession session = harness.session(extractionSol, false);
        const AnalysisAPI::ExtractionRun run{extractionKey, extractionSol, session, {}};
        const std::string outcome
            = outcomeOf([&] { return toolsOf(AnalysisAPI::extract(run, batch, {}, std::nullopt)); });
        EXPECT_THAT(outcome, StartsWith(row.outcome));
        EXPECT_EQ(harness.sentNames(), withFallback);
    }
}

// A report refused by its checks (it cites an observation never sent)
// leaves the reply cache with its error: the retry asks the model again
// instead of showing the same error until the saved reply expires.
TEST(BatchExtractionTest, ARefusedReportIsAskedAgainOnTheRetry)
{
    const AnalysisInput batch({extractionObservation("obs-1", 0, std::string(longScreenText))});
    const std::string ghost = reportText({extractionFragment({"obs-1"}), extractionFragment({"obs-7"}, "Ghost")});
    const std::string sound = reportText({extractionFragment({"obs-1"})});
    const struct {
        std::string_view runModel;
        std::string refused; // the request whose reply cites the unknown observation
        std::vector<std::string> sentOnRetry;
    } cases[] = {
        {extractionLuna, "tool_evidence", firstOnly},
        {extractionSol, "tool_evidence", firstOnly},
        // The first stage's reply is not a report, so it is never cached.
        {extractionSol, "tool_evidence_fallback", withFallback},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.runModel) + " / " + row.refused);
        ExtractionHarness harness;
        // Both runs' replies are queued up front: each is answered in turn.
        if (row.refused == "tool_evidence_fallback")
            harness.transport->reply("tool_evidence", 200, extractionReply("not a report", "gpt-6-luna").body);
        harness.transport->reply(row.refused, 200, extractionReply(ghost, row.runModel).body);
        harness.transport->reply(row.refused, 200, extractionReply(sound, row.runModel).body);
        const auto extractOnce = [&] {
            AnalysisRequestSession session = harness.session(row.runModel);
            const AnalysisAPI::ExtractionRun run{extractionKey, row.runModel, session, {}};
            return outcomeOf([&] { return toolsOf(AnalysisAPI::extract(run, batch, {}, std::nullopt)); });
        };

        EXPECT_EQ(extractOnce(), unmatched);
        const std::size_t sentBefore = harness.transport->sent().size();
        EXPECT_EQ(extractOnce(), "kept:Shop admin");
        const std::vector<std::string> names = harness.sentNames();
        EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(sentBefore), names.end()),
            row.sentOnRetry);
        // The sound report is kept: a third run asks nothing.
        EXPECT_EQ(extractOnce(), "kept:Shop admin");
        EXPECT_EQ(harness.transport->sent().size(), sentBefore + row.sentOnRetry.size()
                + (row.refused == "tool_evidence_fallback" ? 1u : 0u));
    }
}

TEST(BatchExtractionTest, SummariesComeBackRedactedAlsoFromTheCache)
{
    const std::string summary = "Copied the rows for anna.berg@example.com into the shop.";
    ASSERT_NE(Privacy::redact(summary), summary);
    const AnalysisInput batch({extractionObservation("obs-1", 0, std::string(longScreenText))});
    ExtractionHarness harness;
    harness.transport->reply(
        "tool_evidence", 200, extractionReply(reportText({extractionFragment({"obs-1"})}, summary), "gpt-6-luna").body);
    for (int pass = 0; pass < 2; ++pass) {
        AnalysisRequestSession session = harness.session(extractionLuna);
        const AnalysisAPI::ExtractionRun run{extractionKey, extractionLuna, session, {}};
        EXPECT_EQ(AnalysisAPI::extract(run, batch, {}, std::nullopt).summary, Privacy::redact(summary));
    }
    EXPECT_EQ(harness.transport->sent().size(), 1u);
}

TEST(BatchExtractionTest, SubstantialObservationsMustBeCited)
{
    const std::string thirtyNine = "Order 1042 for the Berlin customer: due";
    const std::string forty = thirtyNine + "!";
    // 39 characters of 40 code points: the accent combines with its letter.
    const std::string accented = "Order 1042 for the Berlin custome\u0301r: due";
    ASSERT_EQ(forty.size(), 40u);
    const AnalysisImage frame = attachedImage("img-1", "obs-1");
    Activity excluded = extractionObservation("obs-1", 0, "api keys of the payment account, shown in full here");
    excluded.title = "Banking - API keys";
    const struct {
        std::string name;
        Activity entry;
        std::vector<ToolRole> fragments;
        std::vector<AnalysisImage> images;
        bool stronger;
    } cases[] = {
        {"39 characters after trimming", extractionObservation("obs-1", 0, "  \n" + thirtyNine + "\n "), {}, {}, false},
        {"40 characters", extractionObservation("obs-1", 0, forty), {}, {}, true},
        {"40 code points, 39 characters", extractionObservation("obs-1", 0, accented), {}, {}, false},
        {"40 characters, cited", extractionObservation("obs-1", 0, forty), {extractionFragment({"obs-1"})}, {}, false},
        {"one word with a linked image", extractionObservation("obs-1", 0, "Orders"), {}, {frame}, true},
        {"one word without an image", extractionObservation("obs-1", 0, "Orders"), {}, {}, false},
        {"excluded, long text", excluded, {}, {}, false},
        {"every observation cited but one fragment ungrounded", extractionObservation("obs-1", 0, "Orders"),
            {extractionFragment({"obs-1"}), extractionFragment({"obs-5"})}, {}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<Activity> entries = {row.entry, extractionObservation("obs-2", 10, "Short")};
        const ToolEvidenceReport report{"Summary", row.fragments, std::string(extractionLuna)};
        EXPECT_EQ(AnalysisAPI::needsStrongerCheck(report, entries, row.images), row.stronger);
    }
}

// ---- The extraction stage ---------------------------------------------------------

// Three observations of one window, each its own plan batch.
std::vector<Activity> stageObservations(std::size_t count = 3)
{
    std::vector<Activity> entries;
    for (std::size_t i = 1; i <= count; ++i)
        entries.push_back(extractionObservation("obs-" + std::to_string(i), static_cast<double>(10 * i),
            std::string(longScreenText) + " #" + std::to_string(i), "Order " + std::to_string(i) + " - Shop"));
    return entries;
}

std::vector<std::string> sourceIDsOf(const AnalysisAPI::CollectedEvidence& evidence)
{
    std::vector<std::string> ids;
    for (const AnalysisDiagnostic& diagnostic : evidence.diagnostics)
        ids.push_back(diagnostic.decisions.empty() ? "" : diagnostic.decisions.front().substr(0, diagnostic.decisions.front().find("-fragment-")));
    return ids;
}

std::size_t cachedStages(const AnalysisUsage& usage, std::string_view name)
{
    std::size_t count = 0;
    for (const AnalysisUsage::Stage& stage : usage.stages.value_or(std::vector<AnalysisUsage::Stage>{}))
        count += stage.name == name && stage.outcome == "cached";
    return count;
}

class EvidenceStageTest : public ::testing::Test {
protected:
    ExtractionHarness harness;
    AnalysisPlan plan{stageObservations(), 1, ""};

    AnalysisAPI::CollectedEvidence collect(AnalysisRequestSession& session, const EvidenceLedger* ledger,
        std::string_view model = extractionLuna, Mode mode = Mode::strict, std::vector<AnalysisImage> images = {},
        std::stop_token stop = {})
    {
        return AnalysisAPI::collectEvidence(
            plan, extractionKey, model, images, ledger, session, mode, *harness.clock, std::move(stop));
    }
};

TEST_F(EvidenceStageTest, WithoutALedgerEveryPlanBatchIsASource)
{
    ASSERT_EQ(plan.batches.size(), 3u);
    harness.transport->answer("tool_evidence", citingEveryObservation());
    AnalysisRequestSession session = harness.session(extractionLuna);

    const AnalysisAPI::CollectedEvidence evidence = collect(session, nullptr);

    EXPECT_EQ(evidence.newParts, 3u);
    EXPECT_EQ(evidence.reusedParts, 0u);
    EXPECT_EQ(harness.transport->sent().size(), 3u);
    EXPECT_THAT(sourceIDsOf(evidence), ElementsAre("batch-1", "batch-2", "batch-3"));
    EXPECT_EQ(evidence.coveredIDs, (std::set<std::string>{"obs-1", "obs-2", "obs-3"}));
    ASSERT_EQ(evidence.fragments.size(), 3u);
    EXPECT_EQ(evidence.fragments[1].id, "batch-2-fragment-1");
    EXPECT_EQ(evidence.fragments[1].tool, "Tool of obs-2");
}

TEST_F(EvidenceStageTest, ALedgerThatCoversEverythingCostsNoRequest)
{
    harness.transport->answer("tool_evidence", citingEveryObservation());
    AnalysisRequestSession first = harness.session(extractionLuna, false);
    const AnalysisAPI::CollectedEvidence extracted = collect(first, &harness.ledger);
    ASSERT_EQ(harness.transport->sent().size(), 1u); // one pending batch over all three
    EXPECT_EQ(extracted.newParts, 1u);

    AnalysisRequestSession second = harness.session(extractionLuna, false);
    const AnalysisAPI::CollectedEvidence reused = collect(second, &harness.ledger);

    EXPECT_EQ(harness.transport->sent().size(), 1u);
    EXPECT_EQ(reused.newParts, 0u);
    EXPECT_EQ(reused.reusedParts, 1u);
    EXPECT_EQ(second.stats().reusedSteps, 1);
    EXPECT_EQ(reused.fragments.size(), 3u);
    for (const std::string& id : sourceIDsOf(reused))
        EXPECT_THAT(id, ::testing::MatchesRegex("part-[0-9a-f]{24}"));
}

TEST_F(EvidenceStageTest, RepliesCachedForPlanBatchesBecomePartsWithoutARequest)
{
    harness.transport->answer("tool_evidence", citingEveryObservation());
    AnalysisRequestSession first = harness.session(extractionLuna);
    collect(first, nullptr);
    ASSERT_EQ(harness.transport->sent().size(), 3u);

    AnalysisRequestSession second = harness.session(extractionLuna);
    const AnalysisAPI::CollectedEvidence evidence = collect(second, &harness.ledger);

    EXPECT_EQ(harness.transport->sent().size(), 3u);
    EXPECT_EQ(evidence.reusedParts, 3u);
    EXPECT_EQ(evidence.newParts, 0u);
    EXPECT_EQ(cachedStages(second.stats(), "Saved observations"), 3u);
    EXPECT_EQ(evidence.fragments.size(), 3u);
    EXPECT_EQ(harness.ledger.reusable(plan.entries(), {}, extractionLuna, Mode::strict, harness.clock->now()).size(), 3u);
}

TEST_F(EvidenceStageTest, ASavedReportWithoutAModelMustKeepEveryFragment)
{
    // The same cached report: kept grounded by the extraction pass, refused
    // by the saved-report pass.
    const std::string dropping = reportText({extractionFragment({"obs-1"}), extractionFragment({"obs-9"}, "Ghost")});
    harness.transport->reply("tool_evidence", 200, extractionReply(dropping, std::nullopt).body);
    plan = AnalysisPlan(stageObservations(1), 1, "");
    AnalysisRequestSession first = harness.session(extractionLuna);
    const AnalysisAPI::CollectedEvidence kept = collect(first, nullptr);
    EXPECT_EQ(kept.fragments.size(), 1u);

    AnalysisRequestSession second = harness.session(extractionLuna);
    EXPECT_EQ(outcomeOf([&] {
        collect(second, &harness.ledger);
        return "collected";
    }),
        AnalysisAPI::unmatchedSavedReportMessage);
    EXPECT_EQ(harness.transport->sent().size(), 1u);

    // The refused saved report is gone: the next run asks the model.
    harness.transport->reply("tool_evidence", 200,
        extractionReply(reportText({extractionFragment({"obs-1"})}), std::nullopt).body);
    AnalysisRequestSession third = harness.session(extractionLuna);
    EXPECT_EQ(collect(third, &harness.ledger).fragments.size(), 1u);
    EXPECT_EQ(harness.transport->sent().size(), 2u);
}

TEST_F(EvidenceStageTest, AReportWithoutFragmentsStillCoversItsObservations)
{
    harness.transport->reply("tool_evidence", 200, extractionReply(reportText({}, ""), "gpt-6-luna").body);
    for (const bool withLedger : {false, true}) {
        SCOPED_TRACE(withLedger);
        AnalysisRequestSession session = harness.session(extractionLuna, false);
        const AnalysisAPI::CollectedEvidence evidence = collect(session, withLedger ? &harness.ledger : nullptr);
        EXPECT_EQ(evidence.coveredIDs.size(), 3u);
        EXPECT_TRUE(evidence.fragments.empty());
        ASSERT_FALSE(evidence.diagnostics.empty());
        EXPECT_TRUE(evidence.diagnostics.front().decisions.empty());
    }
}

TEST_F(EvidenceStageTest, EmptyPlansAndUncoveredObservations)
{
    AnalysisRequestSession session = harness.session(extractionLuna);
    plan = AnalysisPlan();
    const AnalysisAPI::CollectedEvidence nothing = collect(session, nullptr);
    EXPECT_TRUE(nothing.fragments.empty() && nothing.diagnostics.empty() && nothing.coveredIDs.empty());

    // Observations without batches: nothing asks for them without a ledger.
    plan = AnalysisPlan(stageObservations(), 1, "");
    plan.batches.clear();
    EXPECT_EQ(outcomeOf([&] {
        collect(session, nullptr);
        return "collected";
    }),
        AnalysisAPI::uncoveredObservationsMessage);
    EXPECT_TRUE(harness.transport->sent().empty());
}

TEST_F(EvidenceStageTest, ACancelledRunKeepsItsPartsAndTheNextAsksOnlyForTheRest)
{
    // Seven screens of about 7,000 bytes: three pending batches of three,
    // neighbours overlapping.
    std::vector<Activity> entries;
    for (int i = 1; i <= 7; ++i) {
        std::string text;
        for (int word = 0; text.size() < 6'500; ++word)
            text += "line " + std::to_string(i) + " entry " + std::to_string(word) + "\n";
        entries.push_back(extractionObservation("obs-" + std::to_string(i), 10.0 * i, text, "Sheet " + std::to_string(i)));
    }
    plan = AnalysisPlan(entries, 24'000, "");
    std::stop_source stop;
    std::atomic<int> calls = 0;
    const FakeResponsesTransport::Answer cite = citingEveryObservation();
    harness.transport->answer("tool_evidence", [&](const HttpRequest& request, std::stop_token token) {
        if (++calls == 3)
            stop.request_stop();
        return cite(request, token);
    });
    AnalysisRequestSession first = harness.session(extractionLuna, false);
    EXPECT_THROW(collect(first, &harness.ledger, extractionLuna, Mode::strict, {}, stop.get_token()), CancellationError);
    ASSERT_EQ(harness.transport->sent().size(), 3u);

    AnalysisRequestSession second = harness.session(extractionLuna, false);
    const AnalysisAPI::CollectedEvidence evidence = collect(second, &harness.ledger);

    const std::vector<HttpRequest> sent = harness.transport->sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(evidence.reusedParts, 2u);
    EXPECT_EQ(evidence.newParts, 1u);
    EXPECT_EQ(requestedIDs(sent.back()), requestedIDs(sent[2]));
    EXPECT_EQ(evidence.coveredIDs.size(), 7u);
}

TEST_F(EvidenceStageTest, AManualScreenshotPlansPendingBatchesStrictly)
{
    // On the strong model an automatic review takes a short session in one
    // batch, covered observations included; a manual screenshot keeps the
    // pending batches to the uncovered observations and their neighbours.
    std::vector<Activity> entries = stageObservations(5);
    plan = AnalysisPlan(entries, 1, "");
    harness.transport->answer("tool_evidence", citingEveryObservation(std::string(extractionSol)));
    // A part over the first two observations, saved by hand.
    const std::vector<Activity> firstTwo(entries.begin(), entries.begin() + 2);
    harness.ledger.save(EvidenceLedger::part(firstTwo, {}, extractionSol,
        ToolEvidenceReport{"Seen.", {extractionFragment({"obs-1"})}, std::string(extractionSol)},
        Mode::automaticAdditive, harness.clock->now()));

    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        const std::size_t before = harness.transport->sent().size();
        const std::vector<AnalysisImage> images
            = {manual ? attachedImage("img-6", "obs-5") : automaticFrame("img-5", "obs-5", 50)};
        AnalysisRequestSession session = harness.session(extractionSol, false);
        const AnalysisAPI::CollectedEvidence evidence
            = collect(session, &harness.ledger, extractionSol, Mode::automaticAdditive, images);
        const std::vector<HttpRequest> sent = harness.transport->sent();
        ASSERT_EQ(sent.size(), before + 1);
        const std::vector<std::string> strictBatch = {"obs-2", "obs-3", "obs-4", "obs-5"};
        const std::vector<std::string> wholeSession = {"obs-1", "obs-2", "obs-3", "obs-4", "obs-5"};
        EXPECT_EQ(requestedIDs(sent.back()), manual ? strictBatch : wholeSession);
        EXPECT_EQ(evidence.coveredIDs.size(), 5u);
    }
}

// ---- Sources and their order ------------------------------------------------------

TEST(EvidenceSourcesTest, PartsAreGroundedInThePlanAndOrderedByTimeThenID)
{
    const std::vector<Activity> entries = {extractionObservation("obs-1", 10, "First"),
        extractionObservation("obs-2", 20, "Second"), extractionObservation("obs-2", 30, "Same id, later")};
    const auto part = [](char digit, std::vector<std::string> screens, std::vector<ToolRole> facts) {
        EvidenceLedger::Part made;
        made.id = std::string(64, digit);
        for (std::string& id : screens)
            made.screens.push_back({std::move(id), std::string(64, '0')});
        made.facts = {"Summary " + std::string(1, digit), std::move(facts), std::nullopt};
        return made;
    };
    ToolRole changed = extractionFragment({"obs-2"}, "Sheets");
    changed.visibleFields = {};
    changed.changeObserved = true;
    const std::vector<EvidenceLedger::Part> parts = {
        // Partly outside the plan: the fragment on the other screen is dropped.
        part('b', {"obs-2", "obs-9"}, {extractionFragment({"obs-9"}, "Ghost"), changed}),
        part('a', {"obs-2"}, {extractionFragment({"obs-2"})}),
        part('c', {"obs-8"}, {}),
        part('d', {"obs-1"}, {extractionFragment({"obs-1"})}),
    };

    std::vector<AnalysisAPI::EvidenceSource> sources = AnalysisAPI::partSources(parts, entries);
    ASSERT_EQ(sources[0].observations.size(), 1u);
    EXPECT_EQ(sources[0].observations[0], &entries[1]); // the first obs-2
    const AnalysisAPI::CollectedEvidence evidence = AnalysisAPI::assembledEvidence(std::move(sources));

    std::vector<std::string> order;
    for (const AnalysisDiagnostic& diagnostic : evidence.diagnostics)
        order.push_back(diagnostic.modelSummary);
    EXPECT_THAT(order, ElementsAre("Summary c", "Summary d", "Summary a", "Summary b"));
    EXPECT_EQ(evidence.coveredIDs, (std::set<std::string>{"obs-1", "obs-2"}));
    const AnalysisDiagnostic& last = evidence.diagnostics.back();
    EXPECT_EQ(last.stage, "Tool-role evidence");
    EXPECT_THAT(last.observationIDs, ElementsAre("obs-2"));
    EXPECT_THAT(last.decisions, ElementsAre("part-bbbbbbbbbbbbbbbbbbbbbbbb-fragment-1: Sheets — possible reference. "
                                            "Order details are open. Fields: . Change witnessed: false."));
    EXPECT_EQ(AnalysisAPI::fragmentDescription(evidence.fragments[0]),
        "part-dddddddddddddddddddddddd-fragment-1: Shop admin — possible reference. Order details are open. "
        "Fields: Order; Customer. Change witnessed: false.");
}

TEST_F(EvidenceStageTest, EqualFirstTimesOrderBatchTenBeforeBatchTwo)
{
    std::vector<Activity> entries = stageObservations(11);
    for (std::size_t i = 1; i < entries.size(); ++i)
        entries[i].timestamp = entries[1].timestamp;
    plan = AnalysisPlan(entries, 1, "");
    ASSERT_EQ(plan.batches.size(), 11u);
    harness.transport->answer("tool_evidence", citingEveryObservation());
    AnalysisRequestSession session = harness.session(extractionLuna, false);

    const AnalysisAPI::CollectedEvidence evidence = collect(session, nullptr);

    EXPECT_THAT(sourceIDsOf(evidence), ElementsAre("batch-1", "batch-10", "batch-11", "batch-2", "batch-3", "batch-4",
                                           "batch-5", "batch-6", "batch-7", "batch-8", "batch-9"));
}

TEST(EvidencePreparationTest, KeepsOnlyCoverageAndCounts)
{
    ExtractionHarness harness;
    harness.transport->answer("tool_evidence", citingEveryObservation());
    const AnalysisPlan plan(stageObservations(), 1, "");
    std::vector<AnalysisUsage> usage;

    const AnalysisAPI::EvidencePreparation prepared = AnalysisAPI::prepareEvidence(plan, extractionKey, extractionLuna,
        &harness.ledger,
        {.transport = harness.transport, .platform = nullptr, .cache = harness.cache, .progress = {},
            .usage = [&](AnalysisUsage record) { usage.push_back(std::move(record)); }, .retryWait = {}},
        {}, Mode::strict, harness.clock, {});

    EXPECT_EQ(prepared.coveredIDs.size(), 3u);
    EXPECT_EQ(prepared.newParts, 1u);
    EXPECT_EQ(prepared.reusedParts, 0u);
    EXPECT_FALSE(usage.empty());
    EXPECT_EQ(harness.ledger.reusable(plan.entries(), {}, extractionLuna, Mode::strict, harness.clock->now()).size(), 1u);
    EXPECT_THROW(AnalysisAPI::prepareEvidence(plan, extractionKey, extractionLuna, nullptr,
                     {.transport = harness.transport, .platform = nullptr, .cache = nullptr, .progress = {}, .usage = {}, .retryWait = {}},
                     std::vector<AnalysisImage>{attachedImage("img-1", "obs-7")}, Mode::strict, harness.clock, {}),
        AnalysisError);
}

} // namespace
