#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

// Which pending observations one automatic review request covers: at most
// 60 new observations behind a few recent context observations, in one
// observation text of at most 48,000 bytes, with no pause of more than
// 900 s inside. Sizes are UTF-8 bytes of the observation text the model
// reads. Keeps no state; failures throw AnalysisError and change nothing.
namespace AutomaticReviewWindow {

inline constexpr std::int64_t maximumBytes = 48'000;
inline constexpr std::int64_t maximumNewObservations = 60;
inline constexpr std::size_t maximumContextObservations = 8;
// How long before a window's first new observation a context observation
// may have ended; also the longest pause between two observations of one
// window. Seconds.
inline constexpr double contextLookback = 900;

inline constexpr std::string_view queueMessage
    = "The automatic review queue needs checking. Saved observations have not been changed.";
inline constexpr std::string_view sizeMessage
    = "One saved observation exceeds the automatic review size. It is still saved; review a smaller selection "
      "explicitly before automatic review continues.";

struct Window {
    std::vector<Activity> entries; // context first, then the new observations, each in observation order
    std::set<std::string> newObservationIDs;
    std::size_t compressedBytes = 0; // of the observation text of `entries`

    // Entries whose evidence role is "work", context included.
    std::size_t workCount() const;

    bool operator==(const Window&) const = default;
};

// The first window with two work observations, or none. With `now`, an old
// backlog gives way to the last hour's unbroken run of work unless a review
// completed within that hour; the whole list is the fallback.
std::optional<Window> firstAnalyzableWindow(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations, std::optional<Date> now,
    std::optional<Date> lastReviewedTimestamp);

// The same for observations held elsewhere (the saved lists' shared
// entries): the lists are read where they are and never copied whole, and
// a pending list already in observation order is not sorted again.
std::optional<Window> firstAnalyzableWindowAmong(std::span<const Activity* const> pending,
    std::span<const Activity* const> context, std::int64_t maximumBytes, std::int64_t maximumNewObservations,
    std::optional<Date> now, std::optional<Date> lastReviewedTimestamp);

// Whether a saved batch's entries are too many or too large for one window.
bool requiresPartition(
    std::span<const Activity> entries, std::int64_t maximumBytes, std::int64_t maximumNewObservations);

// Every window of the pending list, in order.
std::vector<Window> plan(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations);

// The cutting itself. With `firstOnly`, only the first window holding two
// work observations is returned, and windows without are skipped.
std::vector<Window> windows(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations, bool firstOnly);

// Up to eight recent context observations, one per surface, that ended
// shortly before `anchor` began and fit `budget` bytes; in observation order.
// `pendingTimes` maps pending ids to their begin times: a pending
// observation is context only when it began before the anchor.
std::vector<Activity> representatives(std::span<const Activity> context, const Activity& anchor,
    const std::unordered_map<std::string, Date>& pendingTimes, std::int64_t budget);

// Bytes of the observation's line when it follows `previous` in the text (a
// line may be written as a change against the line before it).
std::size_t recordBytes(const Activity& observation, const Activity* previous);

} // namespace AutomaticReviewWindow

} // namespace skeinwell
