#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "tests/Support/Numbers.hpp"
#include "tests/Support/ReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::ObservedKind;
using fixtures::reviewEpoch;
using fixtures::reviewObservation;
namespace Policy = BackgroundAnalysisPolicy;

std::vector<std::string> policyIDs(const std::vector<Activity>& entries)
{
    std::vector<std::string> ids;
    for (const Activity& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

std::exception_ptr serviceFailure(std::string code, int status, std::optional<double> retryAfter = std::nullopt)
{
    return std::make_exception_ptr(AIServiceFailure(std::move(code), status, retryAfter, std::nullopt, "message"));
}

std::exception_ptr networkFailure(NetworkError::Kind kind)
{
    return std::make_exception_ptr(NetworkError(kind, 0, "detail"));
}

TEST(BackgroundAnalysisPolicy, ClosedEntriesKeepVisitsSeenAtLeastThirtySecondsAgo)
{
    const Date now = reviewEpoch + 1000;
    const std::vector<Activity> entries = {
        reviewObservation("open", 900, 1000 - 29),
        reviewObservation("closed", 900, 1000 - 30),
        reviewObservation("early", 100, 200),
        reviewObservation("excluded", 900, 910, ObservedKind::excluded),
        reviewObservation("context", 900, 910, ObservedKind::context),
        reviewObservation("unknown end", 900, fixtures::nan),
    };
    EXPECT_EQ(policyIDs(Policy::closedEntries(entries, reviewEpoch + 500, now)),
        (std::vector<std::string>{"closed", "context"}));
    EXPECT_EQ(policyIDs(Policy::closedEntries(entries, {"early", "closed", "open", "excluded"}, now)),
        (std::vector<std::string>{"closed", "early"}));
}

TEST(BackgroundAnalysisPolicy, ShouldBeginWaitsLongerWhileWorkGoesOn)
{
    const Date now = reviewEpoch + 10'000;
    struct Case {
        double firstBeganAgo;
        double lastSeenAgo;
        double pause;
        bool begins;
    };
    const Case cases[] = {
        {400, 60, 899, false},
        {400, 60, 900, true},
        {400, 119, 899, false},
        {400, 120, 300, true},
        {400, 120, 299, false},
        {299, 120, 5000, false},
        {300, 120, 300, true},
    };
    for (const Case& c : cases) {
        const std::vector<Activity> entries = {
            reviewObservation("a", 10'000 - c.firstBeganAgo, 10'000 - c.firstBeganAgo),
            reviewObservation("b", 10'000 - c.lastSeenAgo, 10'000 - c.lastSeenAgo),
        };
        EXPECT_EQ(Policy::shouldBegin(entries, now - c.pause, now), c.begins)
            << c.firstBeganAgo << " " << c.lastSeenAgo << " " << c.pause;
    }
    const std::vector<Activity> single = {reviewObservation("a", 0, 0)};
    EXPECT_FALSE(Policy::shouldBegin(single, reviewEpoch, now));
}

TEST(BackgroundAnalysisPolicy, PrefersRecentWindowOnlyForAnOldBacklogWithFreshWorkAndNoRecentReview)
{
    const Date now = reviewEpoch + 100'000;
    struct Case {
        double oldestAgo;
        double newestAgo;
        std::optional<double> reviewedAgo;
        bool prefers;
    };
    const Case cases[] = {
        {3601, 10, std::nullopt, true},
        {3600, 10, std::nullopt, false}, // the cutoff itself is not before it
        {3599, 10, std::nullopt, false},
        {7200, 3600, std::nullopt, true}, // newest exactly at the cutoff
        {7200, 3601, std::nullopt, false},
        {7200, -1, std::nullopt, false}, // newest after now
        {7200, 0, std::nullopt, true},
        {7200, 10, 3599, false},
        {7200, 10, 3600, false},
        {7200, 10, 3601, true},
    };
    for (const Case& c : cases) {
        const std::optional<Date> reviewed
            = c.reviewedAgo ? std::optional(now - *c.reviewedAgo) : std::optional<Date>();
        EXPECT_EQ(Policy::prefersRecentWindow(now - c.oldestAgo, now - c.newestAgo, reviewed, now), c.prefers)
            << c.oldestAgo << " " << c.newestAgo;
    }
    EXPECT_FALSE(Policy::prefersRecentWindow(Date{-fixtures::infinity}, now - 10, std::nullopt, now));
    EXPECT_FALSE(Policy::prefersRecentWindow(now - 7200, Date{fixtures::nan}, std::nullopt, now));
    EXPECT_FALSE(Policy::prefersRecentWindow(now - 7200, now - 10, std::nullopt, Date{fixtures::infinity}));
}

TEST(BackgroundAnalysisPolicy, AllowanceHoldsResetOnceExpired)
{
    const Date midnight = Date::fromUnix(20'000 * 86'400.0);
    const Date now = midnight + 60;
    struct Case {
        Date retryAt;
        std::optional<std::string> code;
        std::optional<std::string> message;
        bool resets;
    };
    const Case cases[] = {
        {midnight, "monthly_limit", std::nullopt, true},
        {midnight, "daily_limit", "saved message", true},
        {midnight, "service_busy", std::nullopt, false},
        {now + 1, "daily_limit", std::nullopt, false}, // not yet expired
        {now, "daily_limit", std::nullopt, true},
        {midnight, std::nullopt, std::nullopt, true},
        {midnight + 1, std::nullopt, std::nullopt, false},
        {midnight + 0.5, std::nullopt, std::nullopt, false},
        {midnight, std::nullopt, "Tavrin is busy.", false},
        {Date{fixtures::nan}, "daily_limit", std::nullopt, false},
        {Date{-fixtures::infinity}, "daily_limit", std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::shouldResetDailyFailureCount(c.retryAt, c.code, c.message, now), c.resets)
            << c.retryAt.seconds << " " << c.code.value_or("-");
}

TEST(BackgroundAnalysisPolicy, GuideFailuresThatPauseAutomaticReview)
{
    const std::pair<std::string, int> pausing[] = {
        {"daily_limit", 429},
        {"monthly_limit", 429},
        {"rate_limit_exceeded", 429},
        {"access_required", 401},
        {"test_account", 403},
        {"model_mismatch", 409},
        {"request_in_progress", 409},
        {"connection_unavailable", 0},
        {"service_busy", 503},
        {"service_unavailable", 503},
        {"cost_estimate_unavailable", 503},
        {"service_disabled", 503},
        {"provider_access_unavailable", 503},
        {"provider_quota_unavailable", 503},
        {"provider_model_unavailable", 503},
    };
    for (const auto& [code, status] : pausing) {
        EXPECT_TRUE(Policy::guideFailureAffectsAutomaticReview(serviceFailure(code, status))) << code;
        EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(serviceFailure(code, status == 503 ? 500 : 503)))
            << code;
    }
    EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(serviceFailure("request_uncertain", 0)));

    using enum NetworkError::Kind;
    for (const NetworkError::Kind kind : {notConnected, cannotFindHost, dnsFailed, cannotConnect})
        EXPECT_TRUE(Policy::guideFailureAffectsAutomaticReview(networkFailure(kind)));
    for (const NetworkError::Kind kind : {timedOut, tls, other})
        EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(networkFailure(kind)));

    EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(std::make_exception_ptr(AnalysisError("no"))));
    EXPECT_FALSE(Policy::guideFailureAffectsAutomaticReview(nullptr));
}

TEST(BackgroundAnalysisPolicy, PauseRulesForPreparingReviewingAndFreshWindows)
{
    const Date now = reviewEpoch + 10'000;
    EXPECT_TRUE(Policy::shouldPrepare(2, now - 300, now));
    EXPECT_FALSE(Policy::shouldPrepare(1, now - 300, now));
    EXPECT_FALSE(Policy::shouldPrepare(2, now - 299, now));
    EXPECT_TRUE(Policy::shouldReview(2, 1, now - 900, now));
    EXPECT_FALSE(Policy::shouldReview(1, 1, now - 900, now));
    EXPECT_FALSE(Policy::shouldReview(2, 0, now - 900, now));
    EXPECT_FALSE(Policy::shouldReview(2, 1, now - 899, now));
    EXPECT_TRUE(Policy::mayBeginFreshWindow(now - 300, now));
    EXPECT_FALSE(Policy::mayBeginFreshWindow(now - 299, now));
    EXPECT_FALSE(Policy::mayBeginFreshWindow(Date{fixtures::nan}, now));
}

TEST(BackgroundAnalysisPolicy, NextEntriesFindsTheFirstGroupWithTwoWorkObservations)
{
    // A lone work observation, then a group of two 2,000 s later, given out
    // of order.
    const std::vector<Activity> pending = {
        reviewObservation("c", 2000, 2010),
        reviewObservation("a", 0, 10),
        reviewObservation("b", 2900, 2910), // 900 s after the group's first
        reviewObservation("late", 2901, 2905),
    };
    const std::vector<Activity> context = {
        reviewObservation("old", 1000, 1909, ObservedKind::context),
        reviewObservation("near", 1900, 1910, ObservedKind::context),
        reviewObservation("overlapping", 1990, 2001, ObservedKind::context),
        reviewObservation("c", 1000, 1950), // the group's own id is never its context
    };
    EXPECT_EQ(policyIDs(Policy::nextEntries(pending, context)), (std::vector<std::string>{"near", "c", "b"}));
    EXPECT_TRUE(Policy::nextEntries({}, context).empty());
    const std::vector<Activity> lone = {reviewObservation("a", 0, 10), reviewObservation("b", 1000, 1010)};
    EXPECT_TRUE(Policy::nextEntries(lone, {}).empty());
}

TEST(BackgroundAnalysisPolicy, NextEntriesMovesOnPastAnObservationWithoutATime)
{
    const std::vector<Activity> pending = {
        reviewObservation("a", 0, 10),
        reviewObservation("b", 20, 30),
        reviewObservation("broken", fixtures::nan, 40),
    };
    EXPECT_EQ(policyIDs(Policy::nextEntries(pending, {})), (std::vector<std::string>{"a", "b"}));
    const std::vector<Activity> broken = {reviewObservation("x", fixtures::nan, 0), reviewObservation("y", fixtures::nan, 0)};
    EXPECT_TRUE(Policy::nextEntries(broken, {}).empty());
}

TEST(BackgroundAnalysisPolicy, NextEntriesCutsAGroupAndItsContextToFourThousand)
{
    std::vector<Activity> pending;
    for (int i = 0; i < 4001; ++i)
        pending.push_back(reviewObservation("p" + std::to_string(10'000 + i), i * 0.1, i * 0.1));
    const std::vector<Activity> context = {reviewObservation("ctx", -50, -10, ObservedKind::context)};
    const std::vector<Activity> entries = Policy::nextEntries(pending, context);
    ASSERT_EQ(entries.size(), 4000u);
    EXPECT_EQ(entries.front().id, "ctx");
    EXPECT_EQ(entries.back().id, "p13998");
}

} // namespace
} // namespace skeinwell
