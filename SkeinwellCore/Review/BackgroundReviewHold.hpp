#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// The dashboard's notice while automatic review waits for a saved retry
// time: why it waits and when it may resume.
struct BackgroundReviewHold {
    enum class Reason { dailyAllowance, monthlyAllowance, temporaryRetry };

    std::string title;
    std::string message; // ends with the formatted retry time and "."
    Date retryAt;
    Reason reason = Reason::temporaryRetry;
    // A daily allowance inferred from a retry time on the next UTC midnight,
    // saved before holds kept their code.
    bool isLegacyInference = false;

    bool operator==(const BackgroundReviewHold&) const = default;

    // None unless the retry time lies ahead of `now`. The time is shown in
    // the medium date and short time styles of `locale` (an ICU locale id,
    // "en_US") in the zone `timeZone` (an IANA id, "Europe/Berlin").
    static std::optional<BackgroundReviewHold> notice(std::optional<Date> retryAt,
        const std::optional<std::string>& code, const std::optional<std::string>& failureMessage, Date now,
        std::string_view timeZone, std::string_view locale);
};

} // namespace skeinwell
