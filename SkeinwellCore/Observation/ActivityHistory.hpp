#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"

namespace skeinwell {

// Observations of distinct ids, and where each id stands among them. The
// index's keys view ids held by the lists the observations came from.
struct IndexedObservations {
    std::vector<const Activity*> observations;
    std::unordered_map<std::string_view, std::size_t> indexByID;
};

// The index of the first entry whose id an earlier entry of the list has,
// or the list's size when every id is distinct.
std::size_t firstRepeatedID(std::span<const Activity> list);
std::size_t firstRepeatedID(std::span<const SharedActivity> list);

// The saved history: repeated screens merge into the last entry, and entries
// older than seven days or beyond the newest 2000 go.
namespace ActivityHistory {

inline constexpr int retentionDays = 7;
inline constexpr double retentionSeconds = retentionDays * 86'400.0;
inline constexpr std::size_t maximumEntries = 2000;
// A capture merges into the last entry when it follows that entry's
// lastSeen by at least zero and less than this.
inline constexpr double mergeWindowSeconds = 90;

// Merges `activity` into the last entry when it shows the same screen within
// the merge window, else appends it; then prunes at the activity's time.
void append(Activity activity, std::vector<Activity>& history);
// The same on shared entries; a merge replaces the last entry.
void append(Activity activity, std::vector<SharedActivity>& history);
// Keeps the entries last seen at most seven days before `now` (all of them
// when `now` is not finite), then the newest 2000.
std::vector<Activity> prune(std::vector<Activity> history, Date now);
std::vector<SharedActivity> prune(std::vector<SharedActivity> history, Date now);

// `append` on shared entries in steps, for a caller that may still have to
// take the activity back after it went in: a full history is then changed
// in place rather than copied. `appendUnpruned` merges or appends without
// pruning and returns the entry a merge replaced; `lastKept` is the entry
// that pruning at `now` would leave last, none when it would leave nothing;
// `pruneInPlace` prunes as `prune` does.
std::optional<SharedActivity> appendUnpruned(Activity activity, std::vector<SharedActivity>& history);
const SharedActivity* lastKept(std::span<const SharedActivity> history, Date now);
void pruneInPlace(std::vector<SharedActivity>& history, Date now);
// The same for a caller that keeps, capture after capture, a time `since`
// no entry but the last was last seen before (none: not known): while the
// limit of seven days stays at or before it, no entry is read. It is left
// holding such a time for every entry of the pruned history.
void pruneInPlace(std::vector<SharedActivity>& history, Date now, std::optional<Date>& since);

} // namespace ActivityHistory

// The observations waiting for review, bounded by count and by an estimate
// of their stored size.
namespace PendingActivityHistory {

inline constexpr std::size_t maximumEntries = 32'000;
inline constexpr std::int64_t maximumEstimatedBytes = 256'000'000;

inline constexpr std::string_view capacityFailure
    = "Saved observations are waiting for review and local storage is full. Observation has paused so none of that "
      "work is overwritten. Review or delete saved observations in Settings to continue.";
inline constexpr std::string_view readFailure
    = "Saved observations waiting for review could not be read. They have not been replaced.";

// Observation order, in which pending observations are reviewed: ascending
// timestamp, equal timestamps by id in byte order.
bool comesBefore(const Activity& a, const Activity& b);
// Throws AnalysisError with one of the two messages above; changes nothing.
void validate(std::span<const Activity> pending);
void validate(std::span<const SharedActivity> pending);
// The same for a list that passed validate() before `recorded` was added to
// it or replaced its entry of the same id: that entry, the count and the
// total size are checked, and the other ids are not compared again. Returns
// the list's total of estimatedEntryBytes.
std::int64_t validateRecorded(std::span<const SharedActivity> pending, const Activity& recorded);
// The same when that total is known: `total` is the list's total as it is
// now, and `put` the entry recording put into it (none when it put none).
// Only that entry is read.
void validateRecorded(std::span<const SharedActivity> pending, std::int64_t total, const SharedActivity* put);
// What one entry counts towards maximumEstimatedBytes, for callers that keep
// a list's total as its entries are replaced.
std::int64_t estimatedEntryBytes(const Activity& entry);
// The list's total of estimatedEntryBytes, as validateRecorded returns it.
std::int64_t estimatedTotal(std::span<const SharedActivity> pending);
// Merges two pending lists by id, the later lastSeen winning (the second
// list on a tie), sorted by timestamp and then id.
std::vector<Activity> combining(std::span<const Activity> first, std::span<const Activity> second);
std::vector<SharedActivity> combining(std::span<const SharedActivity> first, std::span<const SharedActivity> second);
// combining(combining(first, second), third), in one pass.
std::vector<SharedActivity> combining(std::span<const SharedActivity> first, std::span<const SharedActivity> second,
    std::span<const SharedActivity> third);
// The same as the observations the entries hold, indexed by id, for
// readers that keep nothing: the lists must outlive the result and not
// change.
IndexedObservations combinedObservations(std::span<const SharedActivity> first, std::span<const SharedActivity> second,
    std::span<const SharedActivity> third);

} // namespace PendingActivityHistory

} // namespace skeinwell
