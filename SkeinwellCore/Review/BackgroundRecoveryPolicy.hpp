#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// What to do after a background review or a queued guide failed: try again
// at a time, stop and show the user a message, or nothing, since the work
// was cancelled.
struct BackgroundRecoveryDecision {
    enum class Kind { retry, attention, cancelled };

    Kind kind = Kind::cancelled;
    Date retryAt; // for retry only
    std::string message; // for attention only

    static BackgroundRecoveryDecision retry(Date at) { return {Kind::retry, at, {}}; }
    static BackgroundRecoveryDecision attention(std::string message) { return {Kind::attention, {}, std::move(message)}; }
    static BackgroundRecoveryDecision cancelled() { return {}; }

    bool operator==(const BackgroundRecoveryDecision&) const = default;
};

// Back-off after failures: allowance holds until the allowance renews, a
// doubling wait for passing trouble up to the fifth failure in a row, and
// the user's attention for everything else.
namespace BackgroundRecoveryPolicy {

inline constexpr std::int64_t maximumConsecutiveFailures = 4;
inline constexpr double maximumDelay = 900; // seconds

inline constexpr std::string_view reconnectMessage
    = "Automatic suggestions couldn’t reconnect after several attempts. Your work is saved. Check Settings to try again.";
inline constexpr std::string_view genericMessage
    = "Tavrin couldn’t finish automatic suggestions. Your work is saved. Check Settings before trying again.";

// `consecutiveFailures` counts this failure too; below 1 counts as 1.
BackgroundRecoveryDecision decision(const std::exception_ptr& error, std::int64_t consecutiveFailures, Date now);

// The first UTC midnight strictly after `after`.
Date nextUTCAllowanceReset(Date after);
// The first instant of the calendar month after that of `after`, in UTC.
// Not a number for a time that is not finite or lies more than about 30,000
// years from 1970, beyond the calendar's years.
Date nextUTCMonthlyReset(Date after);

} // namespace BackgroundRecoveryPolicy

} // namespace skeinwell
