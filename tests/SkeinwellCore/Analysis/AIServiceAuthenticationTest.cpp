#include "SkeinwellCore/Analysis/AIServiceAuthentication.hpp"

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/ScriptedTransport.hpp"

namespace skeinwell {
namespace {

using fixtures::analysisErrorText;
using fixtures::ScriptedTransport;

const std::string signinToken = "tvr_" + std::string(43, 'b');
const std::string signinChallenge = std::string(42, 'c') + "-";
const Date signinNow = *Date::fromISO8601("2026-03-04T12:00:00Z");

AIServiceAuthentication signinClient(std::shared_ptr<ScriptedTransport> network, bool injected = true)
{
    return AIServiceAuthentication(
        AIServiceConfiguration("https://ai.example.com/", "gpt-test", "tvr_"), {std::move(network), injected});
}

TEST(AIServiceAuthenticationTest, StartSendsTheNormalisedAddressAndRefusesOthersUnsent)
{
    const auto network = ScriptedTransport::replying(200, R"({"challenge":")" + signinChallenge + R"(","resend_after":30})");
    const SigninChallenge challenge = signinClient(network).start(" \n Ada@Example.COM\t", {});
    EXPECT_EQ(challenge.challenge, signinChallenge);
    EXPECT_EQ(challenge.resendAfter, 30);
    ASSERT_EQ(network->sent().size(), 1u);
    const HttpRequest sent = network->sent()[0];
    EXPECT_EQ(sent.url, "https://ai.example.com/v1/auth/start");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, R"({"email":"ada@example.com"})");
    EXPECT_EQ(sent.headers, (HttpHeaders{{"Content-Type", "application/json"}}));
    EXPECT_EQ(sent.timeout, 20);
    EXPECT_EQ(sent.maximumResponseBytes, 16'385u);

    const std::string refused[] = {
        std::string(243, 'a') + "@example.com", // 255 characters
        "a@b@example.com",
        "a b@example.com",
        "ada@example",
        "ada@.com",
        "ada@example.",
        "@example.com",
        "",
        "   ",
    };
    for (const std::string& address : refused)
        EXPECT_EQ(analysisErrorText([&] { signinClient(network).start(address, {}); }),
            AIServiceAuthentication::emailMessage)
            << address;
    EXPECT_TRUE(signinClient(network).start(std::string(242, 'a') + "@example.com", {}).resendAfter == 30);
    EXPECT_EQ(network->sent().size(), 2u);
}

TEST(AIServiceAuthenticationTest, StartAcceptsOnlyAWellFormedChallenge)
{
    const auto reply = [](const std::string& challenge, const std::string& resend) {
        return R"({"challenge":")" + challenge + R"(")" + (resend.empty() ? "" : R"(,"resend_after":)" + resend)
            + R"(,"extra":true})";
    };
    const std::pair<std::string, std::int64_t> accepted[] = {
        {reply(signinChallenge, "1"), 1}, {reply(signinChallenge, "120"), 120}, {reply(signinChallenge, "5.0"), 5}};
    for (const auto& [body, resend] : accepted)
        EXPECT_EQ(signinClient(ScriptedTransport::replying(200, body)).start("a@b.co", {}).resendAfter, resend) << body;

    const std::string unusable[] = {
        reply(signinChallenge, "0"),
        reply(signinChallenge, "121"),
        reply(signinChallenge, "5.5"),
        reply(signinChallenge, "\"5\""),
        reply(signinChallenge, ""),
        reply(std::string(42, 'c'), "5"),
        reply(std::string(44, 'c'), "5"),
        reply(std::string(42, 'c') + "+", "5"),
        "not json",
        "[]",
        "",
    };
    for (const std::string& body : unusable)
        EXPECT_EQ(analysisErrorText([&] { signinClient(ScriptedTransport::replying(200, body)).start("a@b.co", {}); }),
            AIServiceAuthentication::unusableMessage)
            << body;
}

TEST(AIServiceAuthenticationTest, VerifyRefusesMalformedInputUnsent)
{
    const auto network = ScriptedTransport::replying(200, "{}");
    const std::pair<std::string, std::string> refused[] = {
        {signinChallenge, "12345"},
        {signinChallenge, "1234567"},
        {signinChallenge, "12345a"},
        {signinChallenge, " 123456"},
        {signinChallenge, "123456 "},
        {signinChallenge, "12345\u0665"}, // an Arabic-Indic digit
        {std::string(42, 'c'), "123456"},
        {std::string(44, 'c'), "123456"},
        {std::string(42, 'c') + "+", "123456"},
        {" " + std::string(42, 'c'), "123456"},
    };
    for (const auto& [challenge, code] : refused)
        EXPECT_EQ(analysisErrorText([&] { signinClient(network).verify(challenge, code, signinNow, {}); }),
            AIServiceAuthentication::codeMessage)
            << challenge << " " << code;
    EXPECT_TRUE(network->sent().empty());
}

TEST(AIServiceAuthenticationTest, VerifyAcceptsOnlyAFreshSessionOfTheServiceForm)
{
    const auto reply = [](const std::string& token, const std::string& expiry) {
        return R"({"token":")" + token + R"(","expires_at":")" + expiry + R"("})";
    };
    const std::pair<std::string, double> accepted[] = {
        {reply(signinToken, "2026-03-05T12:00:00Z"), 86400},
        {reply(signinToken, "2026-03-05T12:00:00.250Z"), 86400.25},
        {reply(signinToken, "2026-03-05T13:00:00+01:00"), 86400},
        {reply(signinToken, "2026-04-04T12:00:00Z"), 2'678'400},
    };
    for (const auto& [body, ahead] : accepted) {
        const auto network = ScriptedTransport::replying(200, body);
        const SigninSession session = signinClient(network).verify(signinChallenge, "012345", signinNow, {});
        EXPECT_EQ(session.token, signinToken);
        EXPECT_NEAR(session.expiresAt - signinNow, ahead, 1e-6) << body;
        EXPECT_EQ(network->sent().at(0).body, R"({"challenge":")" + signinChallenge + R"(","code":"012345"})");
        EXPECT_EQ(network->sent().at(0).url, "https://ai.example.com/v1/auth/verify");
    }
    const std::string unusable[] = {
        reply(signinToken, "2026-03-05T12:00:00"),
        reply(signinToken, "2026-03-04T12:00:00Z"),
        reply(signinToken, "2026-03-04T11:00:00Z"),
        reply(signinToken, "2026-04-04T12:00:01Z"),
        reply(signinToken, "tomorrow"),
        reply("tvr_" + std::string(42, 'b'), "2026-03-05T12:00:00Z"),
        reply("xyz_" + std::string(43, 'b'), "2026-03-05T12:00:00Z"),
        R"({"token":")" + signinToken + R"("})",
        R"({"token":")" + signinToken + R"(","expires_at":5})",
    };
    for (const std::string& body : unusable)
        EXPECT_EQ(analysisErrorText([&] {
            signinClient(ScriptedTransport::replying(200, body)).verify(signinChallenge, "012345", signinNow, {});
        }),
            AIServiceAuthentication::unusableMessage)
            << body;
}

TEST(AIServiceAuthenticationTest, ServiceFailuresGiveTheirSentence)
{
    const std::string wait = "Wait a minute before requesting another code.";
    const std::string limited = "Please wait before trying again. Your sign-in attempts are temporarily limited.";
    const std::string rateLimit = R"({"error":{"code":"signin_rate_limit"}})";
    struct Case {
        int status;
        std::string body;
        HttpHeaders headers;
        std::string message;
    };
    const Case cases[] = {
        {400, R"({"error":{"code":"invalid_email","detail":"x"}})", {}, "Check your email address and try again."},
        {400, R"({"error":{"code":"invalid_code"}})", {}, "That code didn’t work. Check it or request a new one."},
        {429, rateLimit, {{"retry-after", "60"}}, wait},
        {429, rateLimit, {{"retry-after", "61"}}, limited},
        {429, rateLimit, {{"retry-after", "+0061"}}, limited},
        {429, rateLimit, {{"retry-after", "99999999999999999999999"}}, limited},
        {429, rateLimit, {{"retry-after", "-61"}}, wait},
        {429, rateLimit, {{"retry-after", "61.0"}}, wait},
        {429, rateLimit, {{"retry-after", "\u0666\u0661"}}, wait},
        {429, rateLimit, {}, wait},
        {500, R"({"error":{"code":"service_busy"}})", {}, AIServiceAuthentication::unusableMessage},
        {302, "", {{"location", "https://elsewhere.example"}}, AIServiceAuthentication::unusableMessage},
        {502, "<html>", {}, AIServiceAuthentication::unusableMessage},
        {200, std::string(16'385, ' '), {}, AIServiceAuthentication::unusableMessage},
        {400, R"({"error":{"code":"invalid_email"}})" + std::string(16'360, ' '), {},
            AIServiceAuthentication::unusableMessage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analysisErrorText([&] {
            signinClient(ScriptedTransport::replying(c.status, c.body, c.headers)).start("a@b.co", {});
        }),
            c.message)
            << c.status << " " << c.body.substr(0, 60);
}

TEST(AIServiceAuthenticationTest, NetworkFailuresAndCancellation)
{
    const NetworkError offline(NetworkError::Kind::notConnected, 0, "offline");
    // The platform client's failures say whether the service was reached at
    // all; an injected network's pass unchanged.
    const struct {
        NetworkError::Kind kind;
        const char* message;
    } platformFailures[] = {
        {NetworkError::Kind::notConnected, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::cannotFindHost, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::dnsFailed, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::cannotConnect, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::timedOut, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::tls, AIServiceConnection::connectionUnavailableMessage},
        {NetworkError::Kind::other, AIServiceAuthentication::unusableMessage},
    };
    for (const auto& failure : platformFailures) {
        const NetworkError error(failure.kind, 7, "detail");
        EXPECT_EQ(analysisErrorText([&] { signinClient(ScriptedTransport::failing(error), false).start("a@b.co", {}); }),
            failure.message)
            << static_cast<int>(failure.kind);
        EXPECT_EQ(analysisErrorText([&] {
            signinClient(ScriptedTransport::failing(error), false).verify(std::string(43, 'C'), "123456", Date{}, {});
        }),
            failure.message)
            << static_cast<int>(failure.kind);
    }
    EXPECT_EQ(analysisErrorText([&] {
        signinClient(ScriptedTransport::failing(std::runtime_error("odd")), false).start("a@b.co", {});
    }),
        AIServiceAuthentication::unusableMessage);
    EXPECT_THROW(signinClient(ScriptedTransport::failing(offline), true).start("a@b.co", {}), NetworkError);
    for (const bool injected : {false, true})
        EXPECT_THROW(signinClient(ScriptedTransport::failing(CancellationError()), injected).start("a@b.co", {}),
            CancellationError);

    std::stop_source stop;
    stop.request_stop();
    for (const bool injected : {false, true})
        EXPECT_THROW(signinClient(ScriptedTransport::replying(200, "{}"), injected).start("a@b.co", stop.get_token()),
            CancellationError);
    EXPECT_THROW(signinClient(ScriptedTransport::failing(offline), false).start("a@b.co", stop.get_token()),
        CancellationError);
}

TEST(AIServiceAuthenticationTest, LogoutSendsTheTokenOnlyWhenItHasTheServiceForm)
{
    const auto network = ScriptedTransport::replying(200, "ignored");
    EXPECT_EQ(analysisErrorText([&] { signinClient(network).logout("tvr_short", {}); }),
        AIServiceConnection::signInMessage);
    EXPECT_TRUE(network->sent().empty());

    signinClient(network).logout(signinToken, {});
    ASSERT_EQ(network->sent().size(), 1u);
    EXPECT_EQ(network->sent()[0].url, "https://ai.example.com/v1/auth/logout");
    EXPECT_EQ(network->sent()[0].body, "{}");
    EXPECT_EQ(network->sent()[0].headers,
        (HttpHeaders{{"Authorization", "Bearer " + signinToken}, {"Content-Type", "application/json"}}));

    EXPECT_EQ(analysisErrorText([&] {
        signinClient(ScriptedTransport::replying(401, R"({"error":{"code":"access_required"}})")).logout(signinToken, {});
    }),
        AIServiceAuthentication::unusableMessage);
}

} // namespace
} // namespace skeinwell
