#include <gtest/gtest.h>

#include <string>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundReviewHold.hpp"
#include "tests/Support/Numbers.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

namespace Recovery = BackgroundRecoveryPolicy;
using Decision = BackgroundRecoveryDecision;

const std::string validRequest(64, 'a');

std::exception_ptr failureOf(std::string code, int status, std::optional<double> retryAfter = std::nullopt,
    std::optional<std::string> requestID = std::nullopt)
{
    return std::make_exception_ptr(
        AIServiceFailure(std::move(code), status, retryAfter, std::move(requestID), "The service’s own sentence."));
}

BackgroundFailureDiagnostic diagnosticOf(
    std::string stage, std::string code, std::int64_t status, std::optional<std::string> requestID)
{
    BackgroundFailureDiagnostic diagnostic;
    diagnostic.stage = std::move(stage);
    diagnostic.code = std::move(code);
    diagnostic.status = status;
    diagnostic.requestID = std::move(requestID);
    return diagnostic;
}

Date utc(std::string_view iso) { return *Date::fromISO8601(iso); }

TEST(AIServiceFailure, RetriesOnlyTheFourPairsAndKnowsItsCodes)
{
    EXPECT_TRUE(AIServiceFailure("rate_limit_exceeded", 429, {}, {}, "m").isSafeToRetry());
    EXPECT_TRUE(AIServiceFailure("service_busy", 503, {}, {}, "m").isSafeToRetry());
    EXPECT_TRUE(AIServiceFailure("request_in_progress", 409, {}, {}, "m").isSafeToRetry());
    EXPECT_TRUE(AIServiceFailure("connection_unavailable", 0, {}, {}, "m").isSafeToRetry());
    EXPECT_FALSE(AIServiceFailure("rate_limit_exceeded", 503, {}, {}, "m").isSafeToRetry());
    EXPECT_FALSE(AIServiceFailure("request_uncertain", 0, {}, {}, "m").isSafeToRetry());
    EXPECT_EQ(AIServiceFailure::knownCodes().size(), 18u);
    EXPECT_FALSE(AIServiceFailure::knownCodes().contains("daily_limit"));
    EXPECT_STREQ(AIServiceFailure("service_busy", 503, {}, {}, "Tavrin is busy.").what(), "Tavrin is busy.");

    EXPECT_TRUE(AIServiceFailure::validRequestID(std::string(64, 'f')));
    EXPECT_TRUE(AIServiceFailure::validRequestID("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(AIServiceFailure::validRequestID(std::string(63, 'a')));
    EXPECT_FALSE(AIServiceFailure::validRequestID(std::string(65, 'a')));
    EXPECT_FALSE(AIServiceFailure::validRequestID(std::string(64, 'A')));
    EXPECT_FALSE(AIServiceFailure::validRequestID(std::string(64, 'g')));
}

TEST(BackgroundRecoveryPolicy, BacksOffThenAsksForAttention)
{
    const Date now = utc("2026-03-10T12:00:00Z");
    const std::string reconnect(Recovery::reconnectMessage);
    struct Case {
        std::exception_ptr error;
        std::int64_t failures;
        Decision expected;
    };
    const Case cases[] = {
        {failureOf("service_busy", 503), 1, Decision::retry(now + 30)},
        {failureOf("service_busy", 503), 0, Decision::retry(now + 30)},
        {failureOf("service_busy", 503), -3, Decision::retry(now + 30)},
        {failureOf("service_busy", 503), 2, Decision::retry(now + 60)},
        {failureOf("service_busy", 503), 3, Decision::retry(now + 120)},
        {failureOf("service_busy", 503), 4, Decision::retry(now + 240)},
        {failureOf("service_busy", 503), 5, Decision::attention(reconnect)},
        {failureOf("service_busy", 503, 45), 1, Decision::retry(now + 45)},
        {failureOf("service_busy", 503, 45), 3, Decision::retry(now + 120)},
        {failureOf("rate_limit_exceeded", 429, 5000), 1, Decision::retry(now + 900)},
        {failureOf("rate_limit_exceeded", 429, -20), 1, Decision::retry(now + 30)},
        {failureOf("rate_limit_exceeded", 429, fixtures::nan), 1, Decision::retry(now + 30)},
        {failureOf("rate_limit_exceeded", 429, fixtures::infinity), 1, Decision::retry(now + 30)},
        {failureOf("connection_unavailable", 0), 5, Decision::attention(reconnect)},
        {failureOf("daily_limit", 503), 1, Decision::attention("The service’s own sentence.")},
        {failureOf("service_busy", 500), 1, Decision::attention("The service’s own sentence.")},
        {failureOf("daily_limit", 429), 9, Decision::retry(utc("2026-03-11T00:00:00Z"))},
        {failureOf("monthly_limit", 429), 9, Decision::retry(utc("2026-04-01T00:00:00Z"))},
        {std::make_exception_ptr(CancellationError()), 1, Decision::cancelled()},
        {std::make_exception_ptr(NetworkError(NetworkError::Kind::timedOut, 28, "t")), 1,
            Decision::attention(std::string(Recovery::genericMessage))},
        {std::make_exception_ptr(AnalysisError("Something local.")), 1,
            Decision::attention(std::string(Recovery::genericMessage))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Recovery::decision(c.error, c.failures, now), c.expected) << c.failures;

    using enum NetworkError::Kind;
    for (const NetworkError::Kind kind : {notConnected, cannotFindHost, dnsFailed, cannotConnect}) {
        const std::exception_ptr lost = std::make_exception_ptr(NetworkError(kind, 6, "host"));
        for (std::int64_t n = 1; n <= 4; ++n)
            EXPECT_EQ(Recovery::decision(lost, n, now), Decision::retry(now + 30 * (1 << (n - 1))));
        EXPECT_EQ(Recovery::decision(lost, 5, now), Decision::attention(reconnect));
    }
}

TEST(BackgroundRecoveryPolicy, AllowancesRenewAtTheNextUTCDayAndMonth)
{
    struct Case {
        std::string_view at;
        std::string_view nextDay;
        std::string_view nextMonth;
    };
    const Case cases[] = {
        {"2026-01-31T23:59:30Z", "2026-02-01T00:00:00Z", "2026-02-01T00:00:00Z"},
        {"2026-12-31T12:00:00Z", "2027-01-01T00:00:00Z", "2027-01-01T00:00:00Z"},
        {"2026-02-28T00:00:00Z", "2026-03-01T00:00:00Z", "2026-03-01T00:00:00Z"}, // strictly after midnight
        {"2024-02-29T08:00:00Z", "2024-03-01T00:00:00Z", "2024-03-01T00:00:00Z"},
        {"1969-12-31T23:00:00Z", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recovery::nextUTCAllowanceReset(utc(c.at)), utc(c.nextDay)) << c.at;
        EXPECT_EQ(Recovery::nextUTCMonthlyReset(utc(c.at)), utc(c.nextMonth)) << c.at;
    }
    EXPECT_EQ(Recovery::nextUTCAllowanceReset(utc("2026-03-10T00:00:00Z") + 0.25), utc("2026-03-11T00:00:00Z"));
    EXPECT_FALSE(Recovery::nextUTCMonthlyReset(Date{fixtures::nan}).isFinite());
    EXPECT_FALSE(Recovery::nextUTCMonthlyReset(Date{fixtures::infinity}).isFinite());
    EXPECT_FALSE(Recovery::nextUTCMonthlyReset(Date{1e300}).isFinite());
}

TEST(BackgroundFailureDiagnostic, KeepsOnlyWhatTheServiceSaidWithinItsRules)
{
    struct Case {
        std::exception_ptr error;
        std::string stage;
        BackgroundFailureDiagnostic expected;
    };
    const Case cases[] = {
        {failureOf("service_busy", 503, 10, validRequest), "guide", diagnosticOf("guide", "service_busy", 503, validRequest)},
        {failureOf("mystery_code", 503), "review", diagnosticOf("review", "service_unavailable", 503, std::nullopt)},
        {failureOf("service_busy", 700, {}, "ABC"), "setup", diagnosticOf("review", "service_busy", 0, std::nullopt)},
        {failureOf("service_busy", 99), "review", diagnosticOf("review", "service_busy", 0, std::nullopt)},
        {std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "x")), "guide",
            diagnosticOf("guide", "local_failure", 0, std::nullopt)},
        {std::make_exception_ptr(CancellationError()), "review", diagnosticOf("review", "local_failure", 0, std::nullopt)},
    };
    for (const Case& c : cases) {
        const BackgroundFailureDiagnostic diagnostic(c.error, c.stage);
        EXPECT_EQ(diagnostic, c.expected) << c.expected.code;
        fixtures::expectRoundTrip(diagnostic);
    }
    EXPECT_EQ(JsonWriter().write(BackgroundFailureDiagnostic(failureOf("service_busy", 503), "review").toJson()),
        R"({"code":"service_busy","stage":"review","status":503})");
}

TEST(BackgroundFailureDiagnostic, DecodingRefusesRecordsOutsideTheRules)
{
    const auto read = [](std::string_view text) {
        const nlohmann::json parsed = JsonReader::parse(text);
        return BackgroundFailureDiagnostic::fromJson(JsonReader(parsed));
    };
    EXPECT_EQ(read(R"({"stage":"guide","code":"local_failure","status":0})").stage, "guide");
    EXPECT_EQ(read(R"({"stage":"review","code":"test_account","status":403,"requestID":")" + validRequest + "\"}")
                  .requestID,
        validRequest);
    const std::string invalid[] = {
        R"({"stage":"setup","code":"local_failure","status":0})",
        R"({"stage":"review","code":"daily_limit","status":429})",
        R"({"stage":"review","code":"service_busy","status":600})",
        R"({"stage":"review","code":"service_busy","status":99})",
        R"({"stage":"review","code":"service_busy","status":503,"requestID":"abc"})",
    };
    for (const std::string& text : invalid) {
        try {
            read(text);
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), "Invalid background failure diagnostic.") << text;
        }
    }
    fixtures::expectDecodingFailure(
        BackgroundFailureDiagnostic::fromJson, R"({"stage":"review","code":"service_busy"})", "status");
    fixtures::expectDecodingFailure(
        BackgroundFailureDiagnostic::fromJson, R"({"stage":"review","code":"service_busy","status":1.5})", "status");
}

TEST(BackgroundReviewHold, NoticeNamesTheReasonAndTheRetryTime)
{
    const Date now = utc("2026-03-10T15:00:00Z");
    const Date midnight = utc("2026-03-11T00:00:00Z");
    const std::string at = "Mar 11, 2026, 12:00\u202FAM.";
    struct Case {
        std::optional<std::string> code;
        std::optional<std::string> message;
        Date retryAt;
        BackgroundReviewHold::Reason reason;
        bool legacy;
        std::string text;
    };
    using enum BackgroundReviewHold::Reason;
    const std::string daily
        = "Today’s AI allowance is used up. Your work is saved. Automatic review can resume after ";
    const std::string monthly
        = "This month’s AI allowance is used up. Your work is saved. Automatic review can resume after ";
    const std::string waiting = "A temporary connection or service issue is delaying automatic review. Your work is "
                                "saved. Review can resume after ";
    const Case cases[] = {
        {"daily_limit", std::nullopt, midnight, dailyAllowance, false, daily + at},
        {"monthly_limit", "saved", midnight, monthlyAllowance, false, monthly + at},
        {"service_busy", std::nullopt, midnight, temporaryRetry, false, waiting + at},
        {std::nullopt, std::nullopt, midnight, dailyAllowance, true, daily + at},
        {std::nullopt, std::nullopt, now + 300, temporaryRetry, false, waiting + "Mar 10, 2026, 3:05\u202FPM."},
        {std::nullopt, "Tavrin is busy.", midnight, temporaryRetry, false, waiting + at},
    };
    for (const Case& c : cases) {
        const std::optional<BackgroundReviewHold> hold
            = BackgroundReviewHold::notice(c.retryAt, c.code, c.message, now, "UTC", "en_US");
        ASSERT_TRUE(hold) << c.text;
        EXPECT_EQ(hold->reason, c.reason) << c.text;
        EXPECT_EQ(hold->isLegacyInference, c.legacy) << c.text;
        EXPECT_EQ(hold->message, c.text);
        EXPECT_EQ(hold->retryAt, c.retryAt);
    }
    EXPECT_EQ(BackgroundReviewHold::notice(midnight, "daily_limit", {}, now, "UTC", "en_US")->title,
        "Daily AI allowance reached");
    EXPECT_EQ(BackgroundReviewHold::notice(midnight, "monthly_limit", {}, now, "UTC", "en_US")->title,
        "Monthly AI allowance reached");
    EXPECT_EQ(BackgroundReviewHold::notice(midnight, "x", {}, now, "UTC", "en_US")->title,
        "Automatic review is waiting");
}

TEST(BackgroundReviewHold, TimeIsShownInTheGivenZoneAndLocale)
{
    const Date now = utc("2026-03-10T15:00:00Z");
    const auto hold
        = BackgroundReviewHold::notice(utc("2026-03-11T00:00:00Z"), "daily_limit", {}, now, "Europe/Berlin", "de_DE");
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->message.ends_with("11.03.2026, 01:00.")) << hold->message;
}

TEST(BackgroundReviewHold, NoNoticeOnceTheRetryTimeHasComeOrCannotBeRead)
{
    const Date now = utc("2026-03-10T15:00:00Z");
    EXPECT_FALSE(BackgroundReviewHold::notice(std::nullopt, "daily_limit", {}, now, "UTC", "en_US"));
    EXPECT_FALSE(BackgroundReviewHold::notice(now, "daily_limit", {}, now, "UTC", "en_US"));
    EXPECT_FALSE(BackgroundReviewHold::notice(now - 1, "daily_limit", {}, now, "UTC", "en_US"));
    EXPECT_FALSE(BackgroundReviewHold::notice(Date{fixtures::infinity}, "daily_limit", {}, now, "UTC", "en_US"));
    EXPECT_FALSE(BackgroundReviewHold::notice(now + 60, "daily_limit", {}, Date{fixtures::nan}, "UTC", "en_US"));
}

} // namespace
} // namespace skeinwell
