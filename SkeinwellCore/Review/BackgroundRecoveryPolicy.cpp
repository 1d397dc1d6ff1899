#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"

namespace skeinwell::BackgroundRecoveryPolicy {

namespace {

constexpr double recoverySecondsPerDay = 86'400;
constexpr double firstBackOff = 30;

// The wait before the n-th consecutive attempt, or none once the failures in
// a row are too many to keep retrying alone.
std::optional<double> backOff(std::int64_t consecutiveFailures)
{
    const std::int64_t n = std::max<std::int64_t>(consecutiveFailures, 1);
    if (n > maximumConsecutiveFailures)
        return std::nullopt;
    return std::min(firstBackOff * std::exp2(static_cast<double>(n - 1)), maximumDelay);
}

// The service's Retry-After as a lower bound on the wait, within 0…900 s.
double serverHint(const AIServiceFailure& failure)
{
    const double hint = failure.retryAfter().value_or(0);
    return std::isfinite(hint) ? std::clamp(hint, 0.0, maximumDelay) : 0;
}

BackgroundRecoveryDecision retryAfterBackOff(std::int64_t consecutiveFailures, Date now, double hint)
{
    const std::optional<double> wait = backOff(consecutiveFailures);
    if (!wait)
        return BackgroundRecoveryDecision::attention(std::string(reconnectMessage));
    return BackgroundRecoveryDecision::retry(now + std::max(*wait, hint));
}

BackgroundRecoveryDecision serviceDecision(const AIServiceFailure& failure, std::int64_t consecutiveFailures, Date now)
{
    if (failure.code() == "daily_limit" && failure.status() == 429)
        return BackgroundRecoveryDecision::retry(nextUTCAllowanceReset(now));
    if (failure.code() == "monthly_limit" && failure.status() == 429)
        return BackgroundRecoveryDecision::retry(nextUTCMonthlyReset(now));
    if (failure.isSafeToRetry())
        return retryAfterBackOff(consecutiveFailures, now, serverHint(failure));
    return BackgroundRecoveryDecision::attention(failure.message());
}

} // namespace

BackgroundRecoveryDecision decision(const std::exception_ptr& error, std::int64_t consecutiveFailures, Date now)
{
    if (errorAs<CancellationError>(error))
        return BackgroundRecoveryDecision::cancelled();
    if (const std::optional<AIServiceFailure> failure = errorAs<AIServiceFailure>(error))
        return serviceDecision(*failure, consecutiveFailures, now);
    if (const std::optional<NetworkError> network = errorAs<NetworkError>(error);
        network && BackgroundAnalysisPolicy::isConnectionFailure(network->kind()))
        return retryAfterBackOff(consecutiveFailures, now, 0);
    return BackgroundRecoveryDecision::attention(std::string(genericMessage));
}

Date nextUTCAllowanceReset(Date after)
{
    const double day = std::floor(after.unixSeconds() / recoverySecondsPerDay);
    return Date::fromUnix((day + 1) * recoverySecondsPerDay);
}

Date nextUTCMonthlyReset(Date after)
{
    using namespace std::chrono;
    // Days of the years the calendar types can hold, with room to spare.
    constexpr double calendarDays = 11'000'000;
    const double day = std::floor(after.unixSeconds() / recoverySecondsPerDay);
    if (!std::isfinite(day) || std::abs(day) > calendarDays)
        return Date{std::numeric_limits<double>::quiet_NaN()};
    const year_month_day date{sys_days{days{static_cast<int>(day)}}};
    const year_month next = year_month{date.year(), date.month()} + months{1};
    const sys_days first{next / 1};
    return Date::fromUnix(static_cast<double>(first.time_since_epoch().count()) * recoverySecondsPerDay);
}

} // namespace skeinwell::BackgroundRecoveryPolicy
