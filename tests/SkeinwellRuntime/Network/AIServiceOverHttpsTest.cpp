#include <memory>

#include <gtest/gtest.h>
#include <httplib.h>

#include "SkeinwellCore/Analysis/AIServiceAuthentication.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "tests/Support/LoopbackServers.hpp"

namespace skeinwell {
namespace {

const std::string serviceToken = "tvr_" + std::string(43, 'T');
const std::string serviceChallenge(43, 'C');

// A small stand-in for the AI service on the loopback TLS server: it answers
// sign-in and relay requests only when they carry what the service needs.
void answerAsTheService(const httplib::Request& request, httplib::Response& response)
{
    const auto reply = [&](int status, const std::string& body) {
        response.status = status;
        response.set_content(body, "application/json");
    };
    if (request.get_header_value("Content-Type") != "application/json")
        return reply(415, R"({"error":{"code":"invalid_request"}})");
    if (request.path == "/v1/auth/start") {
        if (request.body != R"({"email":"ada@example.com"})")
            return reply(400, R"({"error":{"code":"invalid_email"}})");
        return reply(200, R"({"challenge":")" + serviceChallenge + R"(","resend_after":30})");
    }
    if (request.path == "/v1/auth/verify") {
        if (request.body != R"({"challenge":")" + serviceChallenge + R"(","code":"424242"})")
            return reply(400, R"({"error":{"code":"invalid_code"}})");
        return reply(200, R"({"token":")" + serviceToken + R"(","expires_at":"2026-03-05T12:00:00.5+00:00"})");
    }
    if (request.get_header_value("Authorization") != "Bearer " + serviceToken)
        return reply(401, "");
    if (request.path == "/v1/responses") {
        if (request.get_header_value("X-Tavrin-Access-Version") != "1"
            || request.get_header_value("X-Tavrin-Request-ID") != AnalysisResponseCache::key(request.body))
            return reply(400, R"({"error":{"code":"invalid_request"}})");
        response.set_header("X-Tavrin-Cache-Hit", "true");
        response.set_header("Set-Cookie", "tracking=1");
        return reply(200, R"({"output":"relayed"})");
    }
    if (request.path == "/v1/auth/logout")
        return reply(200, "{}");
    reply(404, "");
}

TEST(AIServiceOverHttpsTest, SignsInAndRelaysThroughTheRealClient)
{
    fixtures::LoopbackTlsServer server(answerAsTheService);
    const auto https = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificatePem(), false});
    const AIServiceConfiguration configuration(server.url("/"), "gpt-test", "tvr_");
    const AIServiceAuthentication signin(configuration, ServiceNetwork::platform(https));

    const SigninChallenge challenge = signin.start("  Ada@Example.com ", {});
    EXPECT_EQ(challenge.challenge, serviceChallenge);
    const SigninSession session
        = signin.verify(challenge.challenge, "424242", *Date::fromISO8601("2026-03-04T12:00:00Z"), {});
    EXPECT_EQ(session.token, serviceToken);
    EXPECT_DOUBLE_EQ(session.expiresAt.seconds, Date::fromISO8601("2026-03-05T12:00:00Z")->seconds + 0.5);
    try {
        signin.verify(challenge.challenge, "000000", Date{}, {});
        ADD_FAILURE() << "a wrong code was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(), "That code didn’t work. Check it or request a new one.");
    }

    HttpRequest direct;
    direct.method = "POST";
    direct.url = std::string(AnalysisAPI::responsesEndpoint);
    direct.headers = {{"Authorization", "Bearer sk-own"}};
    direct.body = R"({"model":"gpt-test","input":"hello"})";
    const auto relay = configuration.connection(session.token).transport(ServiceNetwork::platform(https));
    const HttpResponse relayed = relay->send(direct, {});
    EXPECT_EQ(relayed.statusCode, 200);
    EXPECT_EQ(relayed.body, R"({"output":"relayed"})");
    EXPECT_EQ(relayed.headers, (HttpHeaders{{"x-tavrin-cache-hit", "true"}}));

    signin.logout(session.token, {});
    EXPECT_EQ(server.requestedPaths(),
        (std::vector<std::string>{"/v1/auth/start", "/v1/auth/verify", "/v1/auth/verify", "/v1/responses",
            "/v1/auth/logout"}));
}

TEST(AIServiceOverHttpsTest, AnUnreachableOrUntrustedServiceIsAServiceFailure)
{
    fixtures::LoopbackTlsServer server(answerAsTheService);
    HttpRequest direct;
    direct.method = "POST";
    direct.url = std::string(AnalysisAPI::responsesEndpoint);
    direct.body = R"({"model":"gpt-test"})";
    const auto failureCode = [&](const std::string& url, std::shared_ptr<HttpTransport> https) {
        const AIServiceConfiguration configuration(url, "gpt-test", "tvr_");
        try {
            configuration.connection(serviceToken).transport(ServiceNetwork::platform(std::move(https)))->send(direct, {});
        } catch (const AIServiceFailure& failure) {
            return failure.code() + " " + std::to_string(failure.status());
        }
        return std::string("no failure");
    };
    const auto trusting = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificatePem(), false});
    EXPECT_EQ(failureCode("https://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort()), trusting),
        "connection_unavailable 0");
    EXPECT_EQ(failureCode(server.url(), std::make_shared<CurlHttpTransport>()), "request_uncertain 0");
    EXPECT_TRUE(server.requestedPaths().empty());
}

TEST(AIServiceOverHttpsTest, SigninSaysWhenTheServiceCannotBeReached)
{
    fixtures::LoopbackTlsServer server(answerAsTheService);
    const auto signinText = [](const std::string& url, std::shared_ptr<HttpTransport> https) {
        const AIServiceAuthentication signin(
            AIServiceConfiguration(url, "gpt-test", "tvr_"), ServiceNetwork::platform(std::move(https)));
        try {
            signin.start("ada@example.com", {});
        } catch (const AnalysisError& error) {
            return std::string(error.what());
        }
        return std::string("no failure");
    };
    const auto trusting = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificatePem(), false});
    // Nothing listens; the certificate is not trusted.
    EXPECT_EQ(signinText("https://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort()), trusting),
        AIServiceConnection::connectionUnavailableMessage);
    EXPECT_EQ(signinText(server.url(), std::make_shared<CurlHttpTransport>()),
        AIServiceConnection::connectionUnavailableMessage);
    EXPECT_TRUE(server.requestedPaths().empty());
}

} // namespace
} // namespace skeinwell
