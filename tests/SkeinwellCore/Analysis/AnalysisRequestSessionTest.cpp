#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "tests/Support/ClockedWorker.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::FakeResponsesTransport;

constexpr const char* sessionStage = "Understanding your work…";
const std::string sessionAnswer = R"({"summary":"Rows copied into the shop","observations":[]})";

HttpResponse okSessionReply()
{
    return {FakeResponsesTransport::completedReply(sessionAnswer), 200, {}};
}

HttpResponse rateLimitedSessionReply(const std::string& retryAfter)
{
    return {R"({"error":{"code":"rate_limit_exceeded"}})", 429,
        {{"retry-after", retryAfter}, {"x-ratelimit-remaining-requests", "0"}}};
}

AIServiceFailure busyService(std::optional<double> retryAfter)
{
    return AIServiceFailure("service_busy", 503, retryAfter, std::nullopt, "Tavrin’s AI service is busy.");
}

// One request run on a worker thread against the fake transport, with the
// clock advanced one second at a time only while the worker sleeps.
struct SessionRun {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    std::vector<std::string> progress;
    std::vector<std::int64_t> waits;
    std::vector<AnalysisUsage> reported;
    std::optional<ToolEvidenceReport> answer;
    std::exception_ptr failure;

    AnalysisRequestSession makeSession(std::shared_ptr<const AnalysisResponseCache> cache = nullptr)
    {
        return AnalysisRequestSession("gpt-6.1-sol", clock,
            {.transport = transport,
                .platform = nullptr,
                .cache = std::move(cache),
                .progress = [this](std::string text) { progress.push_back(std::move(text)); },
                .usage = [this](AnalysisUsage usage) { reported.push_back(std::move(usage)); },
                .retryWait = [this](std::int64_t seconds) { waits.push_back(seconds); }});
    }

    void run(AnalysisRequestSession& session, std::stop_source stop = {}, int stopAfterSleeps = -1)
    {
        failure = fixtures::runAdvancingClock(
            *clock,
            [&](std::stop_token token) {
                answer = session.response<ToolEvidenceReport>({"POST", "https://example.invalid/v1/responses", {},
                                                                  FakeResponsesTransport::requestBody("tool_evidence")},
                    sessionStage, token);
            },
            stop, stopAfterSleeps);
    }

    std::string failureText() const { return fixtures::errorText(failure); }
};

std::vector<std::string> stageOutcomes(const AnalysisUsage& usage)
{
    std::vector<std::string> outcomes;
    for (const AnalysisUsage::Stage& stage : usage.stages.value_or(std::vector<AnalysisUsage::Stage>()))
        outcomes.push_back(stage.outcome + " " + std::to_string(stage.status));
    return outcomes;
}

TEST(AnalysisRequestSessionTest, SendsRetriesOnceAndChecksReplies)
{
    const std::string forOpenAI(AnalysisRequestSession::waitingForOpenAI);
    const std::string forService(AnalysisRequestSession::waitingForService);
    const std::string stage(sessionStage);
    const std::string rateLimitFailure
        = stage + ": " + std::string(AnalysisAPI::rateLimitMessage) + " Requests remaining: 0";
    using Replies = std::vector<FakeResponsesTransport::Answer>;
    const auto replying
        = [](HttpResponse reply) { return [reply](const HttpRequest&, std::stop_token) { return reply; }; };
    const auto failing = [](AIServiceFailure failure) {
        return [failure](const HttpRequest&, std::stop_token) -> HttpResponse { throw failure; };
    };
    struct Case {
        const char* name;
        Replies replies;
        std::string failure; // empty: the answer arrives
        std::vector<std::string> progress;
        std::vector<std::string> outcomes;
        std::int64_t reusedSteps = 0;
        std::vector<std::int64_t> waits = {}; // seconds left, as each second of a wait begins
    };
    const std::vector<Case> cases = {
        {"one reply", {replying(okSessionReply())}, "", {stage}, {"response 200"}},
        {"a service replay in any case",
            {replying({FakeResponsesTransport::completedReply(sessionAnswer), 200, {{"x-tavrin-cache-hit", "TRUE"}}})},
            "", {stage}, {"cached 200"}, 1},
        {"another marker value is a response",
            {replying({FakeResponsesTransport::completedReply(sessionAnswer), 200, {{"x-tavrin-cache-hit", "yes"}}})},
            "", {stage}, {"response 200"}},
        {"a rate limit waits a message a second, then sends again",
            {replying(rateLimitedSessionReply("2.5")), replying(okSessionReply())}, "",
            {stage, forOpenAI, forOpenAI, forOpenAI}, {"response 429", "response 200"}, 0, {3, 2, 1, 0}},
        {"a zero wait retries at once", {replying(rateLimitedSessionReply("0")), replying(okSessionReply())}, "",
            {stage}, {"response 429", "response 200"}},
        {"a second rate limit fails in the check with the details", {replying(rateLimitedSessionReply("0"))},
            rateLimitFailure, {stage}, {"response 429", "response 429"}},
        {"a busy service is retried after its wait", {failing(busyService(2)), replying(okSessionReply())}, "",
            {stage, forService, forService}, {"failed 503", "response 200"}, 0, {2, 1, 0}},
        {"a busy service asking too long a wait is passed on", {failing(busyService(121))},
            "Tavrin’s AI service is busy.", {stage}, {"failed 503"}},
        {"a busy service without a wait is passed on", {failing(busyService(std::nullopt))},
            "Tavrin’s AI service is busy.", {stage}, {"failed 503"}},
        {"after a rate-limit retry a busy service is passed on",
            {replying(rateLimitedSessionReply("0")), failing(busyService(0))}, "Tavrin’s AI service is busy.", {stage},
            {"response 429", "failed 503"}},
        {"after a service retry a rate limit fails in the check",
            {failing(busyService(0)), replying(rateLimitedSessionReply("1"))}, rateLimitFailure, {stage},
            {"failed 503", "response 429"}},
        {"a rejected key", {replying({"{}", 401, {}})}, stage + ": " + std::string(AnalysisAPI::rejectedKeyMessage),
            {stage}, {"response 401"}},
        {"a body that is not JSON", {replying({"<html>", 200, {}})}, stage + ": " + std::string(ReplyJson::notJsonMessage), {stage},
            {"response 200"}},
        {"an answer that does not decode fails unchanged",
            {replying({FakeResponsesTransport::completedReply(R"({"summary":1})"), 200, {}})},
            "summary: expected a string, found an integer", {stage}, {"response 200"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SessionRun run;
        for (const auto& reply : row.replies)
            run.transport->answer("tool_evidence", reply);
        AnalysisRequestSession session = run.makeSession();
        run.run(session);

        EXPECT_EQ(run.failureText(), row.failure);
        EXPECT_EQ(run.answer.has_value(), row.failure.empty());
        EXPECT_EQ(run.progress, row.progress);
        EXPECT_EQ(run.waits, row.waits);
        const AnalysisUsage stats = session.stats();
        EXPECT_EQ(stageOutcomes(stats), row.outcomes);
        EXPECT_EQ(stats.requests, static_cast<std::int64_t>(row.outcomes.size()));
        EXPECT_EQ(run.transport->sent().size(), row.outcomes.size());
        EXPECT_EQ(stats.reusedSteps, row.reusedSteps);
        // Each attempt reports twice: once counted, once recorded.
        EXPECT_EQ(run.reported.size(), 2 * row.outcomes.size());
        ASSERT_FALSE(run.reported.empty());
        EXPECT_EQ(run.reported.back().toJson(), stats.toJson());
    }
}

TEST(AnalysisRequestSessionTest, EvidenceCarriesTheAnsweringModelIntoTheCache)
{
    fixtures::TemporaryFolder folder;
    SessionRun run;
    const auto cache = std::make_shared<const AnalysisResponseCache>(folder.path(), run.clock.get());
    run.transport->reply("tool_evidence", 200,
        FakeResponsesTransport::completedReply(
            R"({"summary":"s","observations":[],"extractionModel":"forged"})", "gpt-6-luna"));
    AnalysisRequestSession session = run.makeSession(cache);
    run.run(session);
    ASSERT_TRUE(run.answer) << run.failureText();
    EXPECT_EQ(run.answer->extractionModel, "gpt-6-luna");
    EXPECT_EQ(session.lastResponseModel(), "gpt-6-luna");

    // Asked again, the cache answers: no send, no progress, one cached stage.
    run.progress.clear();
    run.reported.clear();
    run.run(session);
    ASSERT_TRUE(run.answer);
    EXPECT_EQ(run.answer->extractionModel, "gpt-6-luna");
    EXPECT_EQ(run.transport->sent().size(), 1u);
    EXPECT_TRUE(run.progress.empty());
    const AnalysisUsage stats = session.stats();
    EXPECT_EQ(stats.requests, 1);
    EXPECT_EQ(stats.reusedSteps, 1);
    EXPECT_EQ(stageOutcomes(stats), (std::vector<std::string>{"response 200", "cached 0"}));
    EXPECT_EQ(run.reported.size(), 1u);

    // A reply without a model leaves the report without one.
    SessionRun bare;
    bare.transport->reply("tool_evidence", 200,
        R"({"status":"completed","output":[{"content":[{"type":"output_text","text":"{\"summary\":\"s\",\"observations\":[],\"extractionModel\":\"x\"}"}]}]})");
    AnalysisRequestSession bareSession = bare.makeSession();
    bare.run(bareSession);
    ASSERT_TRUE(bare.answer) << bare.failureText();
    EXPECT_FALSE(bare.answer->extractionModel);
}

TEST(AnalysisRequestSessionTest, CancellingDuringASendOrAWait)
{
    SessionRun sending;
    sending.transport->answer("tool_evidence", [&](const HttpRequest&, std::stop_token stop) -> HttpResponse {
        // Sleeps until the test stops it, as a slow server would keep it.
        sending.clock->sleepFor(1000, stop);
        throw CancellationError();
    });
    AnalysisRequestSession session = sending.makeSession();
    sending.run(session, {}, 0);
    EXPECT_THROW(std::rethrow_exception(sending.failure), CancellationError);
    EXPECT_EQ(stageOutcomes(session.stats()), (std::vector<std::string>{"failed 0"}));

    SessionRun waiting;
    waiting.transport->reply(
        "tool_evidence", 429, rateLimitedSessionReply("30").body, rateLimitedSessionReply("30").headers);
    AnalysisRequestSession waitingSession = waiting.makeSession();
    waiting.run(waitingSession, {}, 3);
    EXPECT_THROW(std::rethrow_exception(waiting.failure), CancellationError);
    EXPECT_EQ(waitingSession.stats().requests, 1);
    EXPECT_EQ(stageOutcomes(waitingSession.stats()), (std::vector<std::string>{"response 429"}));
    EXPECT_EQ(waiting.progress.size(), 5u); // the stage, then three seconds waited and the fourth begun
    EXPECT_EQ(waiting.waits, (std::vector<std::int64_t>{30, 29, 28, 27}));
}

TEST(AnalysisRequestSessionTest, ReusedPartsCountAndReport)
{
    SessionRun run;
    AnalysisRequestSession session = run.makeSession();
    run.clock->advance(4);
    session.reused(0);
    EXPECT_EQ(session.stats().reusedSteps, 0);
    EXPECT_EQ(session.stats().elapsedSeconds, 4);
    session.reused(3);
    EXPECT_EQ(session.stats().reusedSteps, 3);
    EXPECT_EQ(run.reported.size(), 2u);
}

TEST(AnalysisRequestSessionTest, WithoutACacheNothingIsSaved)
{
    SessionRun run;
    AnalysisRequestSession session = run.makeSession();
    EXPECT_FALSE(session.saved<ToolEvidenceReport>(
        {"POST", "", {}, FakeResponsesTransport::requestBody("tool_evidence")}, sessionStage, {}));
    EXPECT_FALSE(session.stats().stages);
    EXPECT_TRUE(run.reported.empty());
}

} // namespace
} // namespace skeinwell
