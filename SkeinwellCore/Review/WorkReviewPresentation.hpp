#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// The words the dashboard shows for automatic review: the status word and
// the sentence that asks for attention or says when suggestions resume.
namespace WorkReviewPresentation {

// What the dashboard knows about automatic review when it asks.
struct ReviewState {
    // The retry time of the current hold on automatic review, when there is one.
    std::optional<Date> holdRetryAt;
    bool needsAttention = false;
    bool isWatching = false;
    bool isAnalyzing = false;
    bool isAutomaticReview = false;
    bool isPreparingGuide = false;
    bool automaticEnabled = false;
    bool aiReady = false;
    int pendingCount = 0;
    std::optional<Date> completedAt;
    bool foundWorkflow = false;
    int blockedWorkflowCount = 0;
};

// "Active" while observing, otherwise "Paused"; nothing else changes it.
std::string_view message(const ReviewState& state);

// A sentence only while observing with automatic review on and the AI ready:
// when a hold is set, when suggestions resume ("Suggestions resume at 9:15 AM.",
// "… tomorrow at …", or with the date); without a hold, a pointer to
// Settings when review needs attention. Times are written in `localeID`
// (an ICU locale such as "en_US") and the time zone `timeZoneID` (an Olson
// id such as "Europe/Berlin"), never the process's own.
std::optional<std::string> attentionMessage(
    const ReviewState& state, Date now, std::string_view timeZoneID, std::string_view localeID);

} // namespace WorkReviewPresentation

} // namespace skeinwell
