#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

// When background review work may start and which observations are ready
// for it: only closed visits, only after a pause since the last attempt,
// recent work before an old backlog. Every rule is a function of its
// arguments and the given current time.
namespace BackgroundAnalysisPolicy {

// Seconds.
inline constexpr double preparationInterval = 300; // least pause before preparing or starting again
inline constexpr double reviewInterval = 900; // least pause while work is still going on
inline constexpr double staleBacklogInterval = 3600; // the oldest pending observation counts as old backlog
inline constexpr double recentWorkInterval = 3600; // the newest pending observation counts as recent work

// A visit is closed once its screen was last seen this long ago.
inline constexpr double closedVisitAge = 30;
// Work is still going on while the newest screen was seen less than this ago.
inline constexpr double ongoingWorkAge = 120;
// nextEntries: how far a group reaches from its first observation, how close
// before it a context observation must have ended, and its largest size.
inline constexpr double groupSpan = 900;
inline constexpr double contextReach = 90;
inline constexpr std::size_t maximumGroupEntries = 4000;

// The permitted observations, in their given order, whose visits are closed.
std::vector<Activity> closedEntries(
    std::span<const Activity> entries, const std::unordered_set<std::string>& permittedIDs, Date now);
// The closed observations, in their given order, that began at or after
// `since` and are not excluded from review.
std::vector<Activity> closedEntries(std::span<const Activity> entries, Date since, Date now);
// Whether the visit began at or after `since` and has closed by `now`, its
// evidence role aside: for a caller that remembers the role per observation.
bool closedVisit(const Activity& entry, Date since, Date now);

// Whether a background review of these window entries (context first) may
// start: two entries at least, the first begun 300 s ago, and a pause since
// the last attempt of 900 s while work goes on, else 300 s.
bool shouldBegin(std::span<const Activity> entries, Date lastAttempt, Date now);

// Whether the window should be cut from the last hour's work: an old backlog,
// recent work, and no review completed within the hour.
bool prefersRecentWindow(
    Date oldestPendingAt, Date newestPendingAt, std::optional<Date> lastReviewedTimestamp, Date now);

// Whether a saved allowance hold has expired, so its failure count starts
// again. A hold without code or message is taken for a daily allowance only
// when it ends on a UTC midnight.
bool shouldResetDailyFailureCount(
    Date retryAt, const std::optional<std::string>& code, const std::optional<std::string>& failureMessage, Date now);

// A lost connection: the host was unreachable before anything was sent.
bool isConnectionFailure(NetworkError::Kind kind);

// Whether a failed setup guide should pause automatic review too: the
// service's allowance, access and availability failures, and a lost
// connection.
bool guideFailureAffectsAutomaticReview(const std::exception_ptr& error);

bool shouldPrepare(std::int64_t count, Date lastAttempt, Date now);
bool shouldReview(std::int64_t workCount, std::int64_t newParts, Date lastAttempt, Date now);
bool mayBeginFreshWindow(Date lastAttempt, Date now);

// The first group of pending observations, in observation order, that holds
// two work observations: the observations begun within 900 s of its first,
// behind the newest context observation that ended at most 90 s before it.
// Empty when no group qualifies.
std::vector<Activity> nextEntries(std::span<const Activity> pending, std::span<const Activity> context);

} // namespace BackgroundAnalysisPolicy

} // namespace skeinwell
