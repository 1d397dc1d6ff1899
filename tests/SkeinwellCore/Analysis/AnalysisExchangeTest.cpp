#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

std::string completedReplyWith(const std::string& content)
{
    return R"({"status":"completed","output":[{"type":"message","content":)" + content + "}]}";
}

TEST(AnalysisExchangeTest, RepliesAreCheckedInOrder)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> answer;
        std::string failure; // the AnalysisError text when there is no answer
    };
    const std::string generic500 = "The AI service returned HTTP 500. Your local history is safe; try again later.";
    const std::vector<Case> cases = {
        {"two output texts joined", 200,
            completedReplyWith(R"([{"type":"output_text","text":"{\"a\":"},{"type":"output_text","text":"1}"}])"),
            "{\"a\":1}", ""},
        {"items without content and parts without text are skipped", 201,
            R"({"status":"completed","output":[{"type":"reasoning"},{"content":[{"type":"output_text"},{"type":"output_text","text":"é"}]}]})",
            "é", ""},
        {"out of space even with output text", 200,
            R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},"output":[{"content":[{"type":"output_text","text":"{}"}]}]})",
            {}, std::string(AnalysisAPI::outOfResponseSpaceMessage)},
        {"content filter", 200, R"({"status":"incomplete","incomplete_details":{"reason":"content_filter"}})", {},
            std::string(AnalysisAPI::contentFilterMessage)},
        {"incomplete for another reason", 200, R"({"status":"incomplete","incomplete_details":{"reason":"other"}})", {},
            std::string(AnalysisAPI::incompleteResponseMessage)},
        {"no output array", 200, R"({"status":"completed"})", {}, std::string(AnalysisAPI::incompleteResponseMessage)},
        {"an output item that is not an object", 200, R"({"status":"completed","output":[1]})", {},
            std::string(AnalysisAPI::incompleteResponseMessage)},
        {"a refusal beside output text", 200,
            completedReplyWith(R"([{"type":"output_text","text":"{}"},{"type":"refusal","refusal":"no"}])"), {},
            std::string(AnalysisAPI::refusalMessage)},
        {"no output text", 200, completedReplyWith("[]"), {}, std::string(AnalysisAPI::emptyAnswerMessage)},
        {"401", 401, "{}", {}, std::string(AnalysisAPI::rejectedKeyMessage)},
        {"403", 403, "", {}, std::string(AnalysisAPI::modelAccessMessage)},
        {"429 slow down", 429, R"({"error":{"code":"slow_down"}})", {}, std::string(AnalysisAPI::rateLimitMessage)},
        {"429 credit", 429, R"({"error":{"code":"credit_balance_exhausted","type":"insufficient_quota"}})", {},
            std::string(AnalysisAPI::creditExhaustedMessage)},
        {"429 spend", 429, R"({"error":{"code":"project_spend_limit_exceeded"}})", {},
            std::string(AnalysisAPI::spendLimitMessage)},
        {"429 usage", 429, R"({"error":{"code":"organization_usage_limit_exceeded"}})", {},
            std::string(AnalysisAPI::usageLimitMessage)},
        {"429 quota by code", 429, R"({"error":{"code":"insufficient_quota"}})", {},
            std::string(AnalysisAPI::quotaMessage)},
        {"429 quota by type", 429, R"({"error":{"code":7,"type":"insufficient_quota"}})", {},
            std::string(AnalysisAPI::quotaMessage)},
        {"429 another code", 429, R"({"error":{"code":"other","type":"requests"}})", {},
            std::string(AnalysisAPI::unrecognisedRateLimitMessage)},
        {"429 not JSON", 429, "Too Many Requests", {}, std::string(AnalysisAPI::unrecognisedRateLimitMessage)},
        {"500", 500, completedReplyWith(R"([{"type":"output_text","text":"{}"}])"), {}, generic500},
        {"302", 302, "", {}, "The AI service returned HTTP 302. Your local history is safe; try again later."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            const std::string answer = AnalysisAPI::checkedResponseBytes(row.body, row.status);
            EXPECT_EQ(std::optional<std::string>(answer), row.answer);
        } catch (const AnalysisError& error) {
            EXPECT_FALSE(row.answer);
            EXPECT_EQ(error.message(), row.failure);
        }
    }
}

TEST(AnalysisExchangeTest, ASuccessBodyThatIsNotJSONFailsWithTheParserError)
{
    EXPECT_THROW(AnalysisAPI::checkedResponseBytes("{\"status\":", 200), DecodingError);
}

// Answers through a function the test gives.
class ExchangeTestTransport final : public HttpTransport {
public:
    explicit ExchangeTestTransport(std::function<HttpResponse(std::stop_token)> answer) : m_answer(std::move(answer)) {}
    HttpResponse send(const HttpRequest&, std::stop_token stop) override
    {
        ++calls;
        return m_answer(stop);
    }
    int calls = 0;

private:
    std::function<HttpResponse(std::stop_token)> m_answer;
};

TEST(AnalysisExchangeTest, PlatformRepliesKeepOnlyTheRateLimitHeaders)
{
    ExchangeTestTransport platform([](std::stop_token) {
        return HttpResponse{"{}", 429,
            {{"retry-after", "2"}, {"X-RateLimit-Remaining-Requests", "4"}, {"x-tavrin-cache-hit", "true"},
                {"set-cookie", "a=b"}}};
    });
    const HttpResponse reply = AnalysisAPI::perform({}, nullptr, &platform, {});
    EXPECT_EQ(reply.statusCode, 429);
    EXPECT_EQ(reply.headers, (HttpHeaders{{"retry-after", "2"}, {"x-ratelimit-remaining-requests", "4"}}));

    // An injected transport is taken whole; the platform is not used.
    ExchangeTestTransport relay([](std::stop_token) { return HttpResponse{"", 200, {{"x-tavrin-cache-hit", "true"}}}; });
    EXPECT_EQ(AnalysisAPI::perform({}, &relay, &platform, {}).headers, (HttpHeaders{{"x-tavrin-cache-hit", "true"}}));
    EXPECT_EQ(platform.calls, 1);
}

TEST(AnalysisExchangeTest, NoStatusIsNoResponseAndAStopDropsTheReply)
{
    ExchangeTestTransport silent([](std::stop_token) { return HttpResponse{}; });
    try {
        AnalysisAPI::perform({}, nullptr, &silent, {});
        FAIL() << "a reply without a status was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), AnalysisAPI::noResponseMessage);
    }

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(AnalysisAPI::perform({}, nullptr, &silent, stopped.get_token()), CancellationError);
    EXPECT_EQ(silent.calls, 1);

    std::stop_source during;
    ExchangeTestTransport stoppedWhileSending([&](std::stop_token) {
        during.request_stop();
        return HttpResponse{"{}", 200, {}};
    });
    EXPECT_THROW(AnalysisAPI::perform({}, &stoppedWhileSending, &silent, during.get_token()), CancellationError);

    const NetworkError lost(NetworkError::Kind::timedOut, 28, "The server took too long to answer.");
    ExchangeTestTransport failing([&](std::stop_token) -> HttpResponse { throw lost; });
    EXPECT_THROW(AnalysisAPI::perform({}, nullptr, &failing, {}), NetworkError);
}

TEST(AnalysisExchangeTest, ParseChecksTheReplyThenDecodesAndOptionallyValidates)
{
    const std::vector<Activity> entries
        = {fixtures::reviewObservation("obs-1", 0, 10), fixtures::reviewObservation("obs-2", 20, 30)};
    // A suggestion citing nothing that was observed: decoded as it came,
    // dropped once validated.
    const AnalysisResult answer{"Orders copied by hand", {fixtures::plainSuggestion("s1", "Copy orders", {"obs-9"})}};
    const std::string answerText = answer.toJson().dump();
    const std::string reply = fixtures::FakeResponsesTransport::completedReply(answerText);
    const auto parsed = [&](const std::string& body, int status, bool validate) {
        return AnalysisAPI::parse(body, status, entries, validate, Date{800'000'000});
    };

    const AnalysisResult decoded = parsed(reply, 200, false);
    EXPECT_EQ(decoded.toJson(), answer.toJson());

    const AnalysisResult validated = parsed(reply, 200, true);
    EXPECT_TRUE(validated.opportunities.empty());
    EXPECT_EQ(validated.summary, SuggestionValidation::nothingKeptSummary);
    ASSERT_TRUE(validated.diagnostics && validated.diagnostics->size() == 1);
    EXPECT_EQ(validated.diagnostics->back().stage, SuggestionValidation::directReviewStage);
    EXPECT_EQ(validated.diagnostics->back().observationIDs, (std::vector<std::string>{"obs-1", "obs-2"}));

    struct Refusal {
        const char* name;
        std::string body;
        int status;
        std::string failure;
    };
    const std::vector<Refusal> refusals = {
        {"a refusal", completedReplyWith(R"([{"type":"refusal","refusal":"no"}])"), 200,
            "Analysis: " + std::string(AnalysisAPI::refusalMessage)},
        {"a server failure", reply, 500,
            "Analysis: The AI service returned HTTP 500. Your local history is safe; try again later."},
        {"a success body that is not JSON", "<html>", 200, "Analysis: " + std::string(ReplyJson::notJsonMessage)},
    };
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.name);
        for (const bool validate : {false, true})
            EXPECT_EQ(fixtures::analysisErrorText([&] { parsed(row.body, row.status, validate); }), row.failure);
    }

    // An answer that does not decode is the decoder's error, unchanged.
    try {
        parsed(fixtures::FakeResponsesTransport::completedReply(R"({"summary":1,"opportunities":[]})"), 200, true);
        ADD_FAILURE() << "an answer with a numeric summary was accepted";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.keyPath(), "summary");
    }
}

} // namespace
} // namespace skeinwell
