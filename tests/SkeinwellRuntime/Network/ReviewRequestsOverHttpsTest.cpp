#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "tests/Support/ClockedWorker.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"

namespace skeinwell {
namespace {

using fixtures::LoopbackResponsesServer;

constexpr const char* httpsStage = "Reviewing your work…";
using fixtures::directResponseName;

// One direct review request sent by a session through the real HTTPS
// client to the loopback server, with the clock advanced only while the
// session waits.
struct HttpsReviewRun {
    LoopbackResponsesServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::string> progress;
    std::optional<AutomaticWorkflowReview> answer;
    std::exception_ptr failure;
    std::optional<AnalysisUsage> stats;

    void run(std::stop_source stop = {})
    {
        AnalysisRequestSession session(std::string(AnalysisAPI::solModel), clock,
            {.transport = nullptr,
                .platform = server.transport(),
                .cache = nullptr,
                .progress = [this](std::string text) { progress.push_back(std::move(text)); },
                .usage = {}, .retryWait = {}});
        const HttpRequest request = fixtures::directReviewRequest("Observed activity");
        failure = fixtures::runAdvancingClock(
            *clock,
            [&](std::stop_token token) {
                answer = session.response<AutomaticWorkflowReview>(request, httpsStage, token);
            },
            stop);
        stats = session.stats();
    }

    std::vector<std::string> outcomes() const
    {
        std::vector<std::string> list;
        for (const AnalysisUsage::Stage& stage : stats->stages.value_or(std::vector<AnalysisUsage::Stage>()))
            list.push_back(stage.outcome + " " + std::to_string(stage.status));
        return list;
    }
};

TEST(ReviewRequestsOverHttpsTest, ADirectAnswerArrivesThroughTheRealClient)
{
    HttpsReviewRun run;
    run.server.reply(directResponseName, 200, LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer));
    run.run();
    ASSERT_TRUE(run.answer) << fixtures::errorText(run.failure);
    const nlohmann::json expected = JsonReader::parse(fixtures::directReviewAnswer);
    EXPECT_EQ(*run.answer, AutomaticWorkflowReview::fromJson(JsonReader(expected)));

    // The request arrived as built: path, the two headers, the body's bytes.
    const std::vector<HttpRequest> received = run.server.received();
    ASSERT_EQ(received.size(), 1u);
    const HttpRequest sent = fixtures::directReviewRequest("Observed activity");
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].url, run.server.url("/v1/responses"));
    EXPECT_EQ(received[0].headers.at("Authorization"), "Bearer sk-test");
    EXPECT_EQ(received[0].headers.at("Content-Type"), "application/json");
    EXPECT_EQ(received[0].body, sent.body);
}

TEST(ReviewRequestsOverHttpsTest, RepliesOfEveryKindThroughTheRealClient)
{
    const std::string stage(httpsStage);
    const std::string waiting(AnalysisRequestSession::waitingForOpenAI);
    const std::string answer = LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer);
    struct Case {
        const char* name;
        std::function<void(LoopbackResponsesServer&)> script;
        std::string failure; // empty: the answer arrives
        std::vector<std::string> outcomes;
        std::vector<std::string> progress;
        std::string rateLimitDetails;
    };
    const std::vector<Case> cases = {
        {"a success with rate-limit headers",
            [&](LoopbackResponsesServer& server) {
                server.reply(directResponseName, 200, answer,
                    {{"X-RateLimit-Remaining-Requests", "4"}, {"x-ratelimit-reset-tokens", "6m0s"},
                        {"Set-Cookie", "session=1"}});
            },
            "", {"response 200"}, {stage}, "Token reset: 6m0s · Requests remaining: 4"},
        {"a rate limit with a wait of two seconds, then a success",
            [&](LoopbackResponsesServer& server) {
                server.reply(
                    directResponseName, 429, R"({"error":{"code":"rate_limit_exceeded"}})", {{"Retry-After", "2"}});
                server.reply(directResponseName, 200, answer);
            },
            "", {"response 429", "response 200"}, {stage, waiting, waiting}, ""},
        {"a redirect, which is not followed",
            [&](LoopbackResponsesServer& server) {
                server.reply(directResponseName, 302, "", {{"Location", server.url("/elsewhere")}});
            },
            stage + ": The AI service returned HTTP 302. Your local history is safe; try again later.",
            {"response 302"}, {stage}, ""},
        {"a server failure", [&](LoopbackResponsesServer& server) { server.reply(directResponseName, 500, answer); },
            stage + ": The AI service returned HTTP 500. Your local history is safe; try again later.",
            {"response 500"}, {stage}, ""},
        {"a body cut short",
            [&](LoopbackResponsesServer& server) { server.cutShort(directResponseName, 200, answer, 40); },
            NetworkError::describe(NetworkError::Kind::other, "127.0.0.1"), {"failed 0"}, {stage}, ""},
        {"a body that is not JSON",
            [&](LoopbackResponsesServer& server) { server.reply(directResponseName, 200, R"({"status":)"); },
            stage + ": " + std::string(ReplyJson::notJsonMessage), {"response 200"}, {stage}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HttpsReviewRun run;
        row.script(run.server);
        run.run();
        EXPECT_EQ(fixtures::errorText(run.failure), row.failure);
        EXPECT_EQ(run.answer.has_value(), row.failure.empty());
        EXPECT_EQ(run.outcomes(), row.outcomes);
        EXPECT_EQ(run.progress, row.progress);
        EXPECT_EQ(run.stats->rateLimitDetails, row.rateLimitDetails);
        EXPECT_EQ(run.server.received().size(), row.outcomes.size());
        for (const std::string& path : run.server.requestedPaths())
            EXPECT_EQ(path, "/v1/responses");
    }
}

TEST(ReviewRequestsOverHttpsTest, AStopEndsARequestTheServerHoldsBack)
{
    HttpsReviewRun run;
    run.server.hold(directResponseName, 200, LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer));
    std::stop_source stop;
    bool held = false;
    std::jthread stopper([&] {
        held = run.server.awaitHeld();
        stop.request_stop();
    });
    run.run(stop);
    stopper.join();
    EXPECT_TRUE(held);
    EXPECT_THROW(std::rethrow_exception(run.failure), CancellationError);
    EXPECT_EQ(run.outcomes(), (std::vector<std::string>{"failed 0"}));
}

} // namespace
} // namespace skeinwell
