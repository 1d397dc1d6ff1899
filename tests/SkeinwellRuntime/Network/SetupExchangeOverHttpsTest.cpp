#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::LoopbackResponsesServer;

// One guide request through the application's HTTPS client, re-targeted to
// a loopback stand-in of the Responses API, with a real cache folder.
struct HttpsSetupExchange {
    LoopbackResponsesServer server;
    std::shared_ptr<HttpTransport> https = server.transport();
    SystemClock clock;
    fixtures::TemporaryFolder folder{"setup-https"};
    AnalysisResponseCache cache{folder / "setup-checkpoints", &clock};
    SetupUsageRecorder recorder{"m1", {}, clock};
    std::stop_source stop;
    double idleLimit = SetupResearch::requestTimeoutSeconds;
    double totalLimit = SetupResearch::sessionTimeoutSeconds;

    SetupResearch::Response send()
    {
        SetupResearch::SetupConnection connection;
        connection.platform = https.get();
        connection.cache = &cache;
        connection.clock = &clock;
        connection.requestTimeout = idleLimit;
        connection.sessionTimeout = totalLimit;
        const nlohmann::json extras = {{"text", {{"format", {{"name", "setup_route"}}}}}};
        return SetupResearch::send("sk-test", "m1", "Research it.", "The workflow.", extras, connection, "Research",
            recorder, false, stop.get_token());
    }

    // What the exchange ended with, as the user or the caller sees it.
    std::string outcome()
    {
        try {
            send();
            return "ok";
        } catch (const AnalysisError& error) {
            return error.message();
        } catch (const NetworkError&) {
            return "network";
        } catch (const CancellationError&) {
            return "cancelled";
        }
    }

    // The stages recorded so far, as "outcome status".
    std::vector<std::string> stages() const
    {
        std::vector<std::string> made;
        for (const AnalysisUsage::Stage& stage : recorder.value().stages.value_or(std::vector<AnalysisUsage::Stage>{}))
            made.push_back(stage.outcome + " " + std::to_string(stage.status));
        return made;
    }

    // Whether the reply of the request sent is stored as a usable answer.
    bool cached()
    {
        const std::vector<HttpRequest> received = server.received();
        return !received.empty() && cache.load<std::vector<std::uint8_t>>(received.back().body).has_value();
    }
};

TEST(SetupExchangeOverHttps, RepliesOfTheRealService)
{
    const std::string answer = LoopbackResponsesServer::completedReply(R"({"platform":"Make"})", "m1");
    struct Case {
        const char* name;
        int status;
        std::string body;
        HttpHeaders headers;
        std::string outcome;
        bool cached;
    };
    const Case cases[] = {
        {"answered", 200, answer, {}, "ok", true},
        {"redirect", 302, "", {{"Location", "/elsewhere"}},
            "OpenAI rejected the setup request (API 302). This needs investigation in Tavrin; analysing your recording "
            "again will not fix it.",
            false},
        {"spend limit", 429, R"({"error":{"code":"project_spend_limit_exceeded"}})", {},
            "Your OpenAI API account has reached its credit or spending limit. Check API billing. Your recording is "
            "safe.",
            false},
        {"unavailable", 503, R"({"error":{"code":"server_error"}})", {},
            "OpenAI could not complete the setup check (API 503). Your recording is safe. No automatic retry was made; "
            "you do not need to analyse the recording again.",
            false},
    };
    for (const Case& c : cases) {
        HttpsSetupExchange exchange;
        exchange.server.reply("setup_route", c.status, c.body, c.headers);
        EXPECT_EQ(exchange.outcome(), c.outcome) << c.name;
        EXPECT_EQ(exchange.cached(), c.cached) << c.name;
        EXPECT_EQ(exchange.stages(), std::vector<std::string>{"response " + std::to_string(c.status)}) << c.name;
        // One request, and never one to where a redirect points.
        EXPECT_EQ(exchange.server.requestedPaths(), std::vector<std::string>{"/v1/responses"}) << c.name;
        const std::vector<HttpRequest> received = exchange.server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].headers.find("Authorization")->second, "Bearer sk-test");
    }
}

TEST(SetupExchangeOverHttps, ABodyCutShortIsTheClientsFailure)
{
    HttpsSetupExchange exchange;
    const std::string answer = LoopbackResponsesServer::completedReply(R"({"platform":"Make"})", "m1");
    exchange.server.cutShort("setup_route", 200, answer, answer.size() / 2);
    EXPECT_EQ(exchange.outcome(), "network");
    EXPECT_EQ(exchange.stages(), std::vector<std::string>{"failed 0"});
    EXPECT_FALSE(exchange.cached());
}

TEST(SetupExchangeOverHttps, ASilentServerIsATimeOut)
{
    HttpsSetupExchange exchange;
    // Both limits shortened: whichever ends the silent exchange first, it is
    // the same time-out to the user.
    exchange.idleLimit = 1;
    exchange.totalLimit = 2;
    exchange.server.hold("setup_route", 200, "{}");
    EXPECT_EQ(exchange.outcome(), SetupResearch::timeoutMessage);
    EXPECT_EQ(exchange.stages(), std::vector<std::string>{"failed 0"});
    exchange.server.release();
}

TEST(SetupExchangeOverHttps, AStopEndsTheTransfer)
{
    HttpsSetupExchange exchange;
    exchange.server.hold("setup_route", 200, "{}");
    std::future<std::string> ended = std::async(std::launch::async, [&exchange] { return exchange.outcome(); });
    ASSERT_TRUE(exchange.server.awaitHeld());
    exchange.stop.request_stop();
    EXPECT_EQ(ended.get(), "cancelled");
    EXPECT_EQ(exchange.stages(), std::vector<std::string>{"failed 0"});
    exchange.server.release();
}

} // namespace
} // namespace skeinwell
