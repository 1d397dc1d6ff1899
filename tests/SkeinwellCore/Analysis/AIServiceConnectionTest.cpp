#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/ScriptedTransport.hpp"

namespace skeinwell {
namespace {

using fixtures::analysisErrorText;
using fixtures::ScriptedTransport;

const std::string relayToken = "tvr_" + std::string(43, 'A');

AIServiceConfiguration relayConfiguration(std::string_view url = "https://ai.example.com")
{
    return AIServiceConfiguration(url, "gpt-test.1", "tvr_");
}

HttpRequest directRequest(std::string body = R"({"model":"gpt-test.1","input":"hi"})")
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.headers = {{"Authorization", "Bearer sk-own-key"}, {"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.timeout = 100;
    request.idleTimeout = 90;
    return request;
}

TEST(AIServiceConfigurationTest, AcceptsOnlyAPlainHttpsServiceAndAValidModel)
{
    const std::string invalid = AIServiceConfiguration::invalidMessage;
    const std::pair<const char*, const char*> refused[] = {
        {"not a url", "m"},
        {"http://ai.example.com", "m"},
        {"HTTPS://ai.example.com", "m"},
        {"https://ai.example.com/v1", "m"},
        {"https://ai.example.com/?", "m"},
        {"https://ai.example.com#", "m"},
        {"https://ai.example.com?a=1", "m"},
        {"https://user@ai.example.com", "m"},
        {"https://user:secret@ai.example.com", "m"},
        {"https://api.OpenAI.com", "m"},
        {"https://notopenai.com", "m"},
        {"https:///", "m"},
        {"https://ai.example.com", ""},
        {"https://ai.example.com", "gpt 5"},
        {"https://ai.example.com", "gpt/5"},
        {"https://ai.example.com", " gpt"},
    };
    for (const auto& [url, model] : refused)
        EXPECT_EQ(analysisErrorText([&] { AIServiceConfiguration(url, model, "tvr_"); }), invalid) << url << " " << model;
    EXPECT_EQ(analysisErrorText([&] { AIServiceConfiguration("https://ai.example.com", std::string(101, 'm'), "tvr_"); }),
        invalid);
    EXPECT_EQ(analysisErrorText([&] { AIServiceConfiguration("https://ai.example.com", "m", "tvr"); }), invalid);

    const AIServiceConfiguration bare("https://ai.example.com:8443", std::string(100, 'm'), "tvr_");
    const AIServiceConfiguration slash("https://ai.example.com:8443/", "m", "tvr_");
    EXPECT_EQ(bare.baseURL(), "https://ai.example.com:8443");
    EXPECT_EQ(slash.baseURL(), "https://ai.example.com:8443/");
    EXPECT_EQ(bare.credentialAccount(), slash.credentialAccount());
    EXPECT_TRUE(bare.credentialAccount().starts_with("tavrin-access."));
    EXPECT_EQ(bare.credentialAccount().size(), 14u + 64u);
    EXPECT_NE(bare.credentialAccount(), relayConfiguration().credentialAccount());
    EXPECT_EQ(bare.endpoint("v1/responses"), "https://ai.example.com:8443/v1/responses");
    EXPECT_EQ(slash.endpoint("v1/responses"), "https://ai.example.com:8443/v1/responses");
}

TEST(AIServiceConnectionTest, TakesOnlyATokenOfTheServiceForm)
{
    EXPECT_EQ(relayConfiguration().connection(relayToken).token(), relayToken);
    const std::string refused[] = {
        "tvr_" + std::string(42, 'A'),
        "tvr_" + std::string(44, 'A'),
        "tvr_" + std::string(42, 'A') + ".",
        "tvr_" + std::string(42, 'A') + "+",
        "TVR_" + std::string(43, 'A'),
        " " + relayToken,
        relayToken + "\n",
        "",
    };
    for (const std::string& token : refused)
        EXPECT_EQ(analysisErrorText([&] { relayConfiguration().connection(token); }),
            AIServiceConnection::signInMessage)
            << token;
}

TEST(AIServiceConnectionTest, RetargetsADirectRequestWithTheServiceHeadersOnly)
{
    const AIServiceConnection connection = relayConfiguration().connection(relayToken);
    const HttpRequest direct = directRequest();
    const HttpRequest relayed = connection.request(direct);
    EXPECT_EQ(relayed.url, "https://ai.example.com/v1/responses");
    EXPECT_EQ(relayed.method, "POST");
    EXPECT_EQ(relayed.body, direct.body);
    EXPECT_EQ(relayed.timeout, 100);
    EXPECT_EQ(relayed.idleTimeout, 90);
    const HttpHeaders expected = {
        {"Authorization", "Bearer " + relayToken},
        {"Content-Type", "application/json"},
        {"X-Tavrin-Access-Version", "1"},
        {"X-Tavrin-Request-ID", AnalysisResponseCache::key(direct.body)},
    };
    EXPECT_EQ(relayed.headers, expected);

    // Member order and white space do not change the identifier.
    EXPECT_EQ(connection.request(directRequest(R"( { "input" : "hi", "model":"gpt-test.1" } )"))
                  .headers.at("X-Tavrin-Request-ID"),
        relayed.headers.at("X-Tavrin-Request-ID"));
    EXPECT_NE(connection.request(directRequest(R"({"model":"gpt-test.1","input":"ho"})"))
                  .headers.at("X-Tavrin-Request-ID"),
        relayed.headers.at("X-Tavrin-Request-ID"));
}

TEST(AIServiceConnectionTest, RefusesRequestsItWasNotMadeFor)
{
    const AIServiceConnection connection = relayConfiguration().connection(relayToken);
    std::vector<HttpRequest> refused;
    auto add = [&](const std::function<void(HttpRequest&)>& change) {
        HttpRequest request = directRequest();
        change(request);
        refused.push_back(request);
    };
    add([](HttpRequest& r) { r.body = R"({"model":"gpt-other","input":"hi"})"; });
    add([](HttpRequest& r) { r.body = R"({"model":"GPT-TEST.1"})"; });
    add([](HttpRequest& r) { r.body = R"({"input":"hi"})"; });
    add([](HttpRequest& r) { r.body = R"({"model":1})"; });
    add([](HttpRequest& r) { r.body = R"(["gpt-test.1"])"; });
    add([](HttpRequest& r) { r.method = "GET"; });
    add([](HttpRequest& r) { r.body.clear(); });
    add([](HttpRequest& r) { r.url += "/"; });
    add([](HttpRequest& r) { r.url = "https://ai.example.com/v1/responses"; });
    add([](HttpRequest& r) { r.url = "http://api.openai.com/v1/responses"; });
    for (const HttpRequest& request : refused)
        EXPECT_EQ(analysisErrorText([&] { connection.request(request); }), AIServiceConnection::updateMessage)
            << request.method << " " << request.url << " " << request.body;
    EXPECT_THROW(connection.request(directRequest("{not json")), DecodingError);
}

TEST(AIServiceConnectionTest, ReadsFailuresFromTheReply)
{
    const std::string validID(64, 'a');
    const std::string finish = "Tavrin couldn’t finish this request. Your work is saved; please try again shortly.";
    struct Case {
        std::string body;
        int status;
        std::optional<std::string> retry;
        std::string code;
        std::string message;
        std::optional<double> retryAfter;
        bool safe;
    };
    const auto coded = [](const char* code) { return std::string(R"({"error":{"code":")") + code + R"("}})"; };
    const Case cases[] = {
        {coded("rate_limit_exceeded"), 429, "30", "rate_limit_exceeded",
            "Tavrin is busy. Your work is saved; please try again shortly.", 30, true},
        {coded("rate_limit_exceeded"), 503, "30", "rate_limit_exceeded",
            "Tavrin is busy. Your work is saved; please try again shortly.", 30, false},
        {coded("service_busy"), 503, "1.5", "service_busy",
            "Tavrin is busy. Your work is saved; please try again shortly.", 1.5, true},
        {coded("request_in_progress"), 409, "120", "request_in_progress",
            "Tavrin is still working on this request. Please try again shortly.", 120, true},
        {coded("test_account"), 403, "0", "test_account",
            "This test account can sign in but can’t use AI reviews. Please contact support.", 0, false},
        {coded("provider_quota_unavailable"), 502, "121", "provider_quota_unavailable",
            "Tavrin’s AI service needs attention. Your work is saved; please contact support.", std::nullopt, false},
        {"", 401, "-1", "service_unavailable", "Sign in to Tavrin to continue.", std::nullopt, false},
        {"", 302, "inf", "service_unavailable", finish, std::nullopt, false},
        {"<html>", 500, "soon", "service_unavailable", finish, std::nullopt, false},
        {coded("brand_new_code"), 500, "nan", "service_unavailable", finish, std::nullopt, false},
        {coded("brand_new_code"), 401, " 5", "service_unavailable", "Sign in to Tavrin to continue.", std::nullopt,
            false},
        {R"({"error":{"code":7}})", 503, "5s", "service_unavailable", finish, std::nullopt, false},
        {R"({"error":"service_busy"})", 503, std::nullopt, "service_unavailable", finish, std::nullopt, false},
        {coded("access_required"), 403, std::nullopt, "access_required", "Sign in to Tavrin to continue.",
            std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status));
        const AIServiceFailure failure = AIServiceConnection::failure(c.body, c.status, c.retry, validID);
        EXPECT_EQ(failure.code(), c.code);
        EXPECT_EQ(failure.message(), c.message);
        EXPECT_EQ(failure.status(), c.status);
        EXPECT_EQ(failure.retryAfter(), c.retryAfter);
        EXPECT_EQ(failure.isSafeToRetry(), c.safe);
        EXPECT_EQ(failure.requestID(), validID);
    }
    EXPECT_EQ(AIServiceConnection::failure("", 500, std::nullopt, std::string(64, 'A')).requestID(), std::nullopt);
}

struct RelayOutcome {
    std::string code; // empty: no AIServiceFailure
    int status = -1;
    bool cancelled = false;
    std::optional<HttpResponse> reply;
};

RelayOutcome relayThrough(ServiceNetwork network, std::stop_token stop = {})
{
    const auto transport = relayConfiguration().connection(relayToken).transport(std::move(network));
    RelayOutcome outcome;
    try {
        outcome.reply = transport->send(directRequest(), stop);
    } catch (const AIServiceFailure& failure) {
        outcome.code = failure.code();
        outcome.status = failure.status();
        EXPECT_EQ(failure.requestID(), AnalysisResponseCache::key(directRequest().body));
    } catch (const CancellationError&) {
        outcome.cancelled = true;
    }
    return outcome;
}

TEST(AIServiceConnectionTest, TransportTurnsEverySendFailureIntoAServiceFailure)
{
    using Kind = NetworkError::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::notConnected, "connection_unavailable"},
        {Kind::cannotFindHost, "connection_unavailable"},
        {Kind::dnsFailed, "connection_unavailable"},
        {Kind::cannotConnect, "connection_unavailable"},
        {Kind::timedOut, "request_uncertain"},
        {Kind::tls, "request_uncertain"},
        {Kind::other, "request_uncertain"},
    };
    for (const bool injected : {false, true})
        for (const auto& [kind, code] : kinds) {
            const auto failing = ScriptedTransport::failing(NetworkError(kind, 0, "x"));
            const RelayOutcome outcome = relayThrough({failing, injected});
            EXPECT_EQ(outcome.code, code);
            EXPECT_EQ(outcome.status, 0);
        }
    EXPECT_EQ(relayThrough(ServiceNetwork::injecting(ScriptedTransport::failing(std::runtime_error("odd")))).code,
        "request_uncertain");
    EXPECT_TRUE(relayThrough(ServiceNetwork::platform(ScriptedTransport::failing(CancellationError()))).cancelled);

    // A stop request wins over a failure and over a reply that arrived.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(relayThrough(ServiceNetwork::platform(ScriptedTransport::failing(NetworkError(Kind::other, 0, "x"))),
        stop.get_token())
                    .cancelled);
    EXPECT_TRUE(relayThrough(ServiceNetwork::platform(ScriptedTransport::replying(200, "{}")), stop.get_token())
                    .cancelled);

    const RelayOutcome redirected = relayThrough(
        ServiceNetwork::platform(ScriptedTransport::replying(302, "", {{"location", "https://elsewhere.example"}})));
    EXPECT_EQ(redirected.code, "service_unavailable");
    EXPECT_EQ(redirected.status, 302);
}

TEST(AIServiceConnectionTest, TransportReportsOnlyTheRelayHeadersOfThePlatformReply)
{
    const HttpHeaders received = {{"retry-after", "3"}, {"x-tavrin-cache-hit", "true"}, {"set-cookie", "a=b"}};
    const RelayOutcome hit = relayThrough(ServiceNetwork::platform(ScriptedTransport::replying(200, "{}", received)));
    ASSERT_TRUE(hit.reply);
    EXPECT_EQ(hit.reply->headers, (HttpHeaders{{"retry-after", "3"}, {"x-tavrin-cache-hit", "true"}}));
    EXPECT_EQ(hit.reply->body, "{}");

    const RelayOutcome notHit = relayThrough(
        ServiceNetwork::platform(ScriptedTransport::replying(200, "{}", {{"x-tavrin-cache-hit", "True"}})));
    ASSERT_TRUE(notHit.reply);
    EXPECT_TRUE(notHit.reply->headers.empty());

    // An injected network's reply is taken whole.
    const RelayOutcome injected = relayThrough(ServiceNetwork::injecting(ScriptedTransport::replying(200, "{}", received)));
    ASSERT_TRUE(injected.reply);
    EXPECT_EQ(injected.reply->headers, received);
}

} // namespace
} // namespace skeinwell
