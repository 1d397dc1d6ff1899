#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell::BackgroundAnalysisPolicy {

namespace {

constexpr double secondsPerDay = 86'400;

// The service failures that also stop automatic review, each with the only
// status that counts.
constexpr std::array<std::pair<std::string_view, int>, 15> reviewPausingFailures = {{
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
}};

bool isWorkObservation(const Activity& entry) { return EvidencePolicy::role(entry) == EvidencePolicy::work; }

} // namespace

std::vector<Activity> closedEntries(
    std::span<const Activity> entries, const std::unordered_set<std::string>& permittedIDs, Date now)
{
    std::vector<Activity> permitted;
    for (const Activity& entry : entries)
        if (permittedIDs.contains(entry.id))
            permitted.push_back(entry);
    // The earliest finite time: no observation is too old.
    return closedEntries(permitted, Date{std::numeric_limits<double>::lowest()}, now);
}

std::vector<Activity> closedEntries(std::span<const Activity> entries, Date since, Date now)
{
    std::vector<Activity> closed;
    for (const Activity& entry : entries)
        if (closedVisit(entry, since, now) && EvidencePolicy::role(entry) != EvidencePolicy::excluded)
            closed.push_back(entry);
    return closed;
}

bool closedVisit(const Activity& entry, Date since, Date now)
{
    return entry.timestamp >= since && entry.lastSeen <= now - closedVisitAge;
}

bool shouldBegin(std::span<const Activity> entries, Date lastAttempt, Date now)
{
    if (entries.size() < 2 || !(now - entries.front().timestamp >= preparationInterval))
        return false;
    const double pause = now - lastAttempt;
    const bool workGoesOn = now - entries.back().lastSeen < ongoingWorkAge;
    return pause >= (workGoesOn ? reviewInterval : preparationInterval);
}

bool prefersRecentWindow(
    Date oldestPendingAt, Date newestPendingAt, std::optional<Date> lastReviewedTimestamp, Date now)
{
    if (!oldestPendingAt.isFinite() || !newestPendingAt.isFinite() || !now.isFinite())
        return false;
    const Date cutoff = now - recentWorkInterval;
    if (!(oldestPendingAt < cutoff) || !(newestPendingAt >= cutoff && newestPendingAt <= now))
        return false;
    return !lastReviewedTimestamp || *lastReviewedTimestamp < cutoff;
}

bool shouldResetDailyFailureCount(
    Date retryAt, const std::optional<std::string>& code, const std::optional<std::string>& failureMessage, Date now)
{
    if (!retryAt.isFinite() || retryAt > now)
        return false;
    if (code)
        return *code == "daily_limit" || *code == "monthly_limit";
    return !failureMessage && std::fmod(retryAt.unixSeconds(), secondsPerDay) == 0;
}

bool isConnectionFailure(NetworkError::Kind kind)
{
    using enum NetworkError::Kind;
    return kind == notConnected || kind == cannotFindHost || kind == dnsFailed || kind == cannotConnect;
}

bool guideFailureAffectsAutomaticReview(const std::exception_ptr& error)
{
    if (const std::optional<AIServiceFailure> failure = errorAs<AIServiceFailure>(error))
        return std::ranges::find(reviewPausingFailures,
                   std::pair<std::string_view, int>(failure->code(), failure->status()))
            != reviewPausingFailures.end();
    if (const std::optional<NetworkError> network = errorAs<NetworkError>(error))
        return isConnectionFailure(network->kind());
    return false;
}

bool shouldPrepare(std::int64_t count, Date lastAttempt, Date now)
{
    return count >= 2 && now - lastAttempt >= preparationInterval;
}

bool shouldReview(std::int64_t workCount, std::int64_t newParts, Date lastAttempt, Date now)
{
    return workCount >= 2 && newParts >= 1 && now - lastAttempt >= reviewInterval;
}

bool mayBeginFreshWindow(Date lastAttempt, Date now) { return now - lastAttempt >= preparationInterval; }

std::vector<Activity> nextEntries(std::span<const Activity> pending, std::span<const Activity> context)
{
    std::vector<Activity> sorted(pending.begin(), pending.end());
    std::ranges::sort(sorted, PendingActivityHistory::comesBefore);
    std::size_t start = 0;
    while (start < sorted.size()) {
        const Date first = sorted[start].timestamp;
        // The group always holds its first observation, so a start time that
        // is not a number still moves the search on.
        std::size_t end = start + 1;
        while (end < sorted.size() && end - start < maximumGroupEntries && sorted[end].timestamp <= first + groupSpan)
            ++end;
        std::unordered_set<std::string> groupIDs;
        for (std::size_t i = start; i < end; ++i)
            groupIDs.insert(sorted[i].id);
        const Activity* newestContext = nullptr;
        for (const Activity& candidate : context)
            if (!groupIDs.contains(candidate.id) && candidate.lastSeen <= first
                && first - candidate.lastSeen <= contextReach
                && (!newestContext || !PendingActivityHistory::comesBefore(candidate, *newestContext)))
                newestContext = &candidate;
        std::vector<Activity> entries;
        if (newestContext)
            entries.push_back(*newestContext);
        const std::size_t room = maximumGroupEntries - entries.size();
        entries.insert(entries.end(), sorted.begin() + static_cast<std::ptrdiff_t>(start),
            sorted.begin() + static_cast<std::ptrdiff_t>(std::min(end, start + room)));
        if (std::ranges::count_if(entries, isWorkObservation) >= 2)
            return entries;
        start = end;
    }
    return {};
}

} // namespace skeinwell::BackgroundAnalysisPolicy
