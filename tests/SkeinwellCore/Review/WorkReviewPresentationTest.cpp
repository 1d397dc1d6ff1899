#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Review/WorkReviewPresentation.hpp"

namespace skeinwell {
namespace {

using WorkReviewPresentation::ReviewState;

// ICU puts a narrow no-break space before the day period.
const std::string narrowSpace = "\xE2\x80\xAF";

Date at(std::string_view iso) { return *Date::fromISO8601(iso); }

ReviewState ready(std::optional<Date> retryAt = std::nullopt, bool needsAttention = false)
{
    ReviewState state;
    state.holdRetryAt = retryAt;
    state.needsAttention = needsAttention;
    state.isWatching = true;
    state.automaticEnabled = true;
    state.aiReady = true;
    return state;
}

TEST(WorkReviewPresentationTest, StatusWordFollowsWatchingAlone)
{
    ReviewState state = ready(at("2026-03-14T13:15:00Z"), true);
    state.isAnalyzing = true;
    state.pendingCount = 4;
    EXPECT_EQ(WorkReviewPresentation::message(state), "Active");
    state.isWatching = false;
    EXPECT_EQ(WorkReviewPresentation::message(state), "Paused");
    EXPECT_EQ(WorkReviewPresentation::message(ReviewState{}), "Paused");
}

TEST(WorkReviewPresentationTest, AttentionSentenceSaysWhenSuggestionsResume)
{
    struct Case {
        const char* name;
        ReviewState state;
        const char* now;
        const char* zone;
        const char* locale;
        std::optional<std::string> expected;
    };
    const char* morning = "2026-03-14T13:00:00Z"; // 9:00 in New York
    ReviewState notWatching = ready(std::nullopt, true);
    notWatching.isWatching = false;
    ReviewState automaticOff = ready(at("2026-03-14T13:15:00Z"), true);
    automaticOff.automaticEnabled = false;
    ReviewState aiNotReady = ready(at("2026-03-14T13:15:00Z"), true);
    aiNotReady.aiReady = false;
    const std::vector<Case> cases = {
        {"later today", ready(at("2026-03-14T13:15:00Z")), morning, "America/New_York", "en_US",
            "Suggestions resume at 9:15" + narrowSpace + "AM."},
        {"tomorrow", ready(at("2026-03-15T13:15:00Z")), morning, "America/New_York", "en_US",
            "Suggestions resume tomorrow at 9:15" + narrowSpace + "AM."},
        {"in three days", ready(at("2026-03-17T13:15:00Z")), morning, "America/New_York", "en_US",
            "Suggestions resume 3/17/26, 9:15" + narrowSpace + "AM."},
        {"need for attention plays no part with a hold", ready(at("2026-03-14T13:15:00Z"), true), morning,
            "America/New_York", "en_US", "Suggestions resume at 9:15" + narrowSpace + "AM."},
        // The same UTC day is the next day in New York.
        {"days follow the given zone", ready(at("2026-03-15T04:30:00Z")), "2026-03-15T03:30:00Z",
            "America/New_York", "en_US", "Suggestions resume tomorrow at 12:30" + narrowSpace + "AM."},
        {"the given locale writes the time", ready(at("2026-03-17T08:15:00Z")), morning, "Europe/Berlin", "de_DE",
            "Suggestions resume 17.03.26, 09:15."},
        {"attention without a hold", ready(std::nullopt, true), morning, "UTC", "en_US",
            "Open Settings to resume suggestions."},
        {"no hold, no attention", ready(), morning, "UTC", "en_US", std::nullopt},
        {"not watching", notWatching, morning, "UTC", "en_US", std::nullopt},
        {"automatic review off", automaticOff, morning, "UTC", "en_US", std::nullopt},
        {"AI not ready", aiNotReady, morning, "UTC", "en_US", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkReviewPresentation::attentionMessage(c.state, at(c.now), c.zone, c.locale), c.expected)
            << c.name;
}

} // namespace
} // namespace skeinwell
