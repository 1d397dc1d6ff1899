#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
#include "SkeinwellRuntime/AppModel.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::AppModelPlatform;

// What a failure of automatic work leaves behind: the saved recovery fields
// and what the dashboard shows.
struct RecoveryCase {
    const char* name;
    std::exception_ptr error;
    std::int64_t earlierFailures;
    // Seconds from now to the retry; none for the attention state.
    std::optional<double> retryIn;
    std::string holdCode;
    std::string attentionMessage;
};

TEST(AppModelReviewTest, ABackgroundFailureBecomesAHoldOrTheAttentionState)
{
    const double untilMidnight = BackgroundRecoveryPolicy::nextUTCAllowanceReset(Date{800'000'000}).seconds
        - 800'000'000;
    const std::string generic(BackgroundRecoveryPolicy::genericMessage);
    const std::vector<RecoveryCase> cases = {
        {"a busy service: the longer of its retry-after and the first back-off",
            std::make_exception_ptr(AIServiceFailure("service_busy", 503, 45, std::nullopt, "Busy.")), 0, 45.0,
            "service_busy", ""},
        {"the daily allowance: until the next UTC midnight",
            std::make_exception_ptr(AIServiceFailure("daily_limit", 429, std::nullopt, std::nullopt, "Used up.")), 0,
            untilMidnight, "daily_limit", ""},
        {"no connection the first time: 30 s",
            std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")), 0, 30.0,
            "connection_retry", ""},
        {"no connection the fifth time in a row: the user's attention",
            std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")), 4, std::nullopt,
            "", std::string(BackgroundRecoveryPolicy::reconnectMessage)},
        {"a review that went wrong: the user's attention",
            std::make_exception_ptr(AnalysisError("The review could not be read.")), 0, std::nullopt, "", generic},
    };
    for (const RecoveryCase& row : cases) {
        SCOPED_TRACE(row.name);
        AppModelPlatform platform;
        const std::shared_ptr<LocalStore> store = platform.openStore();
        const std::unique_ptr<AppModel> model = platform.model(store);
        SavedState earlier = model->state();
        earlier.backgroundFailureCount = row.earlierFailures;
        model->setState(std::move(earlier));

        model->handleBackgroundFailure(row.error, "review");

        const SavedState& state = model->state();
        EXPECT_EQ(state.backgroundFailureCount, row.earlierFailures + 1);
        ASSERT_TRUE(state.backgroundFailureDiagnostic);
        EXPECT_EQ(state.backgroundFailureDiagnostic->stage, "review");
        if (row.retryIn) {
            ASSERT_TRUE(state.backgroundRetryAt);
            EXPECT_EQ(state.backgroundRetryAt->seconds, 800'000'000 + *row.retryIn);
            EXPECT_EQ(state.backgroundHoldCode, row.holdCode);
            EXPECT_EQ(state.backgroundNeedsAttention, false);
            EXPECT_FALSE(state.backgroundFailureMessage);
            EXPECT_FALSE(model->automaticFailure());
            EXPECT_FALSE(model->backgroundError());
            // The dashboard shows when automatic review goes on.
            const std::optional<BackgroundReviewHold> hold = model->reviewHold();
            ASSERT_TRUE(hold);
            EXPECT_EQ(model->backgroundStatus(), hold->message);
        } else {
            EXPECT_FALSE(state.backgroundRetryAt);
            EXPECT_FALSE(state.backgroundHoldCode);
            EXPECT_EQ(state.backgroundNeedsAttention, true);
            EXPECT_EQ(state.backgroundFailureMessage, row.attentionMessage);
            EXPECT_TRUE(model->automaticFailure());
            EXPECT_EQ(model->backgroundError(), row.attentionMessage);
            EXPECT_EQ(model->backgroundStatus(), "Automatic suggestions paused. Check Settings.");
        }

        // The decision is saved: the scope's document holds it.
        const SavedState saved = platform.openStore()->load();
        EXPECT_EQ(saved.backgroundFailureCount, state.backgroundFailureCount);
        EXPECT_EQ(saved.backgroundRetryAt, state.backgroundRetryAt);
        EXPECT_EQ(saved.backgroundHoldCode, state.backgroundHoldCode);
        EXPECT_EQ(saved.backgroundNeedsAttention, state.backgroundNeedsAttention);
    }
}

TEST(AppModelReviewTest, ACancelledFailureRecordsAndSavesNothing)
{
    AppModelPlatform platform;
    const std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    const auto revision = model->stateRevision();
    model->handleBackgroundFailure(std::make_exception_ptr(CancellationError()), "review");
    EXPECT_EQ(model->stateRevision(), revision);
    EXPECT_FALSE(model->state().backgroundFailureCount);
    EXPECT_FALSE(model->state().backgroundFailureDiagnostic);
    EXPECT_EQ(model->backgroundStatus(), "");
}

} // namespace
} // namespace skeinwell
