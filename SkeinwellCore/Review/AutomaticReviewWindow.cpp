#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"

namespace skeinwell::AutomaticReviewWindow {

namespace {

[[noreturn]] void failQueue() { throw AnalysisError(std::string(queueMessage)); }
[[noreturn]] void failSize() { throw AnalysisError(std::string(sizeMessage)); }

std::int64_t textBytes(std::span<const Activity> entries)
{
    return static_cast<std::int64_t>(ObservationCompression::text(entries).size());
}

std::int64_t ownTextBytes(const Activity& entry) { return textBytes(std::span(&entry, 1)); }

bool isWindowWork(const Activity& entry) { return EvidencePolicy::role(entry) == EvidencePolicy::work; }

// From the end of one screen to the beginning of the next.
double gapBetween(const Activity& earlier, const Activity& later) { return later.timestamp - earlier.lastSeen; }

bool hasDuplicateIDs(std::span<const Activity> entries)
{
    std::unordered_set<std::string_view> seen;
    for (const Activity& entry : entries)
        if (!seen.insert(entry.id).second)
            return true;
    return false;
}

std::vector<Activity> inObservationOrder(std::span<const Activity> entries)
{
    std::vector<Activity> sorted(entries.begin(), entries.end());
    std::ranges::sort(sorted, PendingActivityHistory::comesBefore);
    return sorted;
}

// Representatives followed by the new observations [from, to) of `sorted`.
std::vector<Activity> windowEntries(
    const std::vector<Activity>& representatives, const std::vector<Activity>& sorted, std::size_t from, std::size_t to)
{
    std::vector<Activity> entries = representatives;
    entries.insert(entries.end(), sorted.begin() + static_cast<std::ptrdiff_t>(from),
        sorted.begin() + static_cast<std::ptrdiff_t>(to));
    return entries;
}

// Where the walk from `start` stops: at the count limit, before a long
// pause, before an observation too large alone, or before the one that
// would pass the byte limit; the end of the list closes it without a cut.
struct WalkEnd {
    std::size_t end;
    bool cut;
};

WalkEnd walkNewObservations(const std::vector<Activity>& sorted, std::size_t start,
    const std::vector<Activity>& representatives, std::int64_t maximumBytes, std::int64_t maximumNew)
{
    std::int64_t running = representatives.empty() ? 0 : textBytes(representatives);
    const Activity* previous = representatives.empty() ? nullptr : &representatives.back();
    for (std::size_t j = start; j < sorted.size(); ++j) {
        const std::size_t i = j - start;
        if (static_cast<std::int64_t>(i) == maximumNew)
            return {j, true};
        if (i > 0 && gapBetween(sorted[j - 1], sorted[j]) > contextLookback)
            return {j, true};
        const std::int64_t own = ownTextBytes(sorted[j]);
        if (own > maximumBytes)
            return {j, true};
        const std::int64_t cost = previous ? static_cast<std::int64_t>(recordBytes(sorted[j], previous)) + 1 : own;
        if (running + cost > maximumBytes) {
            if (i == 0)
                failSize();
            return {j, true};
        }
        running += cost;
        previous = &sorted[j];
    }
    return {sorted.size(), false};
}

// A window cut just before a work observation, while holding at most one
// work observation itself, ends instead before its own last work
// observation, so that one is reviewed together with the work that follows.
std::size_t movedCut(const std::vector<Activity>& sorted, std::size_t start, std::size_t end, std::int64_t maximumBytes,
    std::int64_t maximumNew)
{
    if (maximumNew <= 1 || !(gapBetween(sorted[end - 1], sorted[end]) <= contextLookback))
        return end;
    std::size_t w = end;
    while (w > start && !isWindowWork(sorted[w - 1]))
        --w;
    if (w <= start + 1)
        return end; // no work observation after the window's first
    const std::size_t workAt = w - 1;
    const std::span<const Activity> run(sorted.data() + workAt, end - workAt + 1);
    if (static_cast<std::int64_t>(run.size()) > maximumNew || std::ranges::count_if(run, isWindowWork) < 2
        || textBytes(run) > maximumBytes)
        return end;
    return workAt;
}

std::optional<Window> firstOf(std::vector<Window> found)
{
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

} // namespace

std::size_t Window::workCount() const { return static_cast<std::size_t>(std::ranges::count_if(entries, isWindowWork)); }

std::size_t recordBytes(const Activity& observation, const Activity* previous)
{
    if (!previous)
        return ObservationCompression::text(std::span(&observation, 1)).size();
    const std::array<Activity, 2> pair = {*previous, observation};
    const std::string text = ObservationCompression::text(pair);
    const std::vector<std::string_view> pieces = Text::splitAt(text, "\n");
    return pieces.empty() ? 0 : pieces.back().size();
}

std::vector<Activity> representatives(std::span<const Activity> context, const Activity& anchor,
    const std::unordered_map<std::string, Date>& pendingTimes, std::int64_t budget)
{
    std::vector<const Activity*> candidates;
    for (const Activity& entry : context) {
        if (entry.id == anchor.id || !(entry.lastSeen <= anchor.timestamp)
            || !(anchor.timestamp - entry.lastSeen <= contextLookback))
            continue;
        if (const auto pending = pendingTimes.find(entry.id);
            pending != pendingTimes.end() && !(pending->second < anchor.timestamp))
            continue;
        if (EvidencePolicy::role(entry) != EvidencePolicy::excluded)
            candidates.push_back(&entry);
    }
    std::ranges::sort(candidates, [](const Activity* a, const Activity* b) {
        return a->lastSeen != b->lastSeen ? a->lastSeen > b->lastSeen : a->id > b->id;
    });
    std::vector<Activity> chosen;
    std::vector<std::string> chosenSurfaces;
    std::int64_t total = 0;
    for (const Activity* candidate : candidates) {
        if (chosen.size() >= maximumContextObservations)
            break;
        if (std::ranges::any_of(chosen, [&](const Activity& kept) { return kept.id == candidate->id; }))
            continue;
        std::string surface = AutomaticScreenshotPolicy::surfaceID(*candidate);
        if (std::ranges::find(chosenSurfaces, surface) != chosenSurfaces.end())
            continue;
        const std::int64_t cost = ownTextBytes(*candidate) + (chosen.empty() ? 0 : 1);
        if (total + cost > budget)
            continue;
        total += cost;
        chosen.push_back(*candidate);
        chosenSurfaces.push_back(std::move(surface));
    }
    std::ranges::sort(chosen, PendingActivityHistory::comesBefore);
    return chosen;
}

std::vector<Window> windows(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations, bool firstOnly)
{
    if (maximumBytes < 1 || maximumNewObservations < 1 || hasDuplicateIDs(pending))
        failQueue();
    const std::vector<Activity> sorted = inObservationOrder(pending);
    std::unordered_map<std::string, Date> pendingTimes;
    for (const Activity& entry : sorted)
        pendingTimes.emplace(entry.id, entry.timestamp);
    const std::int64_t contextBudget = maximumBytes / 3;
    std::vector<Window> found;
    std::size_t start = 0;
    while (start < sorted.size()) {
        const Activity& anchor = sorted[start];
        std::vector<Activity> chosenContext = representatives(context, anchor, pendingTimes, contextBudget);
        if (ownTextBytes(anchor) > maximumBytes)
            failSize();
        while (!chosenContext.empty() && textBytes(windowEntries(chosenContext, sorted, start, start + 1)) > maximumBytes)
            chosenContext.erase(chosenContext.begin());
        const WalkEnd walk = walkNewObservations(sorted, start, chosenContext, maximumBytes, maximumNewObservations);
        std::size_t end = walk.end;
        const auto workIn = [&](std::size_t to) {
            return std::ranges::count_if(chosenContext, isWindowWork)
                + std::count_if(sorted.begin() + static_cast<std::ptrdiff_t>(start),
                    sorted.begin() + static_cast<std::ptrdiff_t>(to), isWindowWork);
        };
        if (walk.cut && workIn(end) <= 1)
            end = movedCut(sorted, start, end, maximumBytes, maximumNewObservations);
        Window window;
        window.entries = windowEntries(chosenContext, sorted, start, end);
        window.compressedBytes = ObservationCompression::text(window.entries).size();
        if (static_cast<std::int64_t>(window.compressedBytes) > maximumBytes)
            failSize();
        for (std::size_t i = start; i < end; ++i)
            window.newObservationIDs.insert(sorted[i].id);
        if (!firstOnly)
            found.push_back(std::move(window));
        else if (window.workCount() >= 2)
            return {std::move(window)};
        start = end;
    }
    return found;
}

std::vector<Window> plan(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations)
{
    return windows(pending, context, maximumBytes, maximumNewObservations, false);
}

std::optional<Window> firstAnalyzableWindow(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations, std::optional<Date> now,
    std::optional<Date> lastReviewedTimestamp)
{
    const auto whole = [&] { return firstOf(windows(pending, context, maximumBytes, maximumNewObservations, true)); };
    if (!now || pending.empty())
        return whole();
    const auto [oldest, newest] = std::ranges::minmax_element(pending, PendingActivityHistory::comesBefore);
    if (!BackgroundAnalysisPolicy::prefersRecentWindow(
            oldest->timestamp, newest->timestamp, lastReviewedTimestamp, *now))
        return whole();
    if (hasDuplicateIDs(pending))
        failQueue();
    const std::vector<Activity> sorted = inObservationOrder(pending);
    const Date cutoff = *now - BackgroundAnalysisPolicy::recentWorkInterval;
    std::size_t runStart = sorted.size() - 1;
    while (runStart > 0 && sorted[runStart - 1].timestamp >= cutoff
        && gapBetween(sorted[runStart - 1], sorted[runStart]) <= contextLookback)
        --runStart;
    const std::span<const Activity> recentRun(sorted.data() + runStart, sorted.size() - runStart);
    if (std::optional<Window> recent
        = firstOf(windows(recentRun, context, maximumBytes, maximumNewObservations, true)))
        return recent;
    return whole();
}

bool requiresPartition(std::span<const Activity> entries, std::int64_t maximumBytes, std::int64_t maximumNewObservations)
{
    return maximumBytes < 1 || maximumNewObservations < 1
        || static_cast<std::int64_t>(entries.size()) > maximumNewObservations || textBytes(entries) > maximumBytes;
}

} // namespace skeinwell::AutomaticReviewWindow
