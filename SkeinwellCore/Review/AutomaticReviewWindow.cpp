#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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

using Entries = std::span<const Activity* const>;
// Pending ids and their begin times; the keys view ids of the pending list.
using PendingTimes = std::unordered_map<std::string_view, Date>;

[[noreturn]] void failQueue() { throw AnalysisError(std::string(queueMessage)); }
[[noreturn]] void failSize() { throw AnalysisError(std::string(sizeMessage)); }

std::int64_t textBytes(Entries entries)
{
    return static_cast<std::int64_t>(ObservationCompression::textOf(entries).size());
}

std::int64_t textBytes(std::span<const Activity> entries)
{
    return static_cast<std::int64_t>(ObservationCompression::text(entries).size());
}

std::int64_t ownTextBytes(const Activity& entry) { return textBytes(std::span(&entry, 1)); }

bool isWindowWork(const Activity& entry) { return EvidencePolicy::role(entry) == EvidencePolicy::work; }
bool isWindowWorkAt(const Activity* entry) { return isWindowWork(*entry); }

// From the end of one screen to the beginning of the next.
double gapBetween(const Activity& earlier, const Activity& later) { return later.timestamp - earlier.lastSeen; }

bool hasDuplicateIDs(Entries entries)
{
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    for (const Activity* entry : entries)
        if (!seen.insert(entry->id).second)
            return true;
    return false;
}

std::vector<const Activity*> pointersTo(std::span<const Activity> entries)
{
    std::vector<const Activity*> pointers;
    pointers.reserve(entries.size());
    for (const Activity& entry : entries)
        pointers.push_back(&entry);
    return pointers;
}

bool observedBefore(const Activity* a, const Activity* b) { return PendingActivityHistory::comesBefore(*a, *b); }

// The saved lists are kept in this order already; only another order is sorted.
std::vector<const Activity*> inObservationOrder(Entries entries)
{
    std::vector<const Activity*> sorted(entries.begin(), entries.end());
    if (!std::ranges::is_sorted(sorted, observedBefore))
        std::ranges::sort(sorted, observedBefore);
    return sorted;
}

// The context by the end of each visit, so that the observations that ended
// shortly before an anchor are found without walking the whole context. A
// visit whose end is not a number never qualifies and is left out.
struct ContextIndex {
    struct End {
        double lastSeen;
        std::size_t position;
        auto operator<=>(const End&) const = default;
    };
    Entries entries;
    std::vector<End> byEnd;

    explicit ContextIndex(Entries context) : entries(context)
    {
        byEnd.reserve(context.size());
        for (std::size_t i = 0; i < context.size(); ++i)
            if (!std::isnan(context[i]->lastSeen.seconds))
                byEnd.push_back({context[i]->lastSeen.seconds, i});
        if (!std::ranges::is_sorted(byEnd))
            std::ranges::sort(byEnd);
    }

    // Positions of the observations that ended at most `contextLookback`
    // before `anchor` and not after it, in the order of their ends.
    std::span<const End> endingBefore(Date anchor) const
    {
        if (!anchor.isFinite())
            return {};
        // Both tests are the ones a walk of the whole context would make;
        // each holds for a contiguous run of ends.
        const auto first = std::ranges::partition_point(
            byEnd, [&](const End& end) { return !(anchor.seconds - end.lastSeen <= contextLookback); });
        const auto last
            = std::ranges::partition_point(byEnd, [&](const End& end) { return end.lastSeen <= anchor.seconds; });
        return first < last ? std::span(first, last) : std::span<const End>();
    }
};

std::vector<Activity> chosenRepresentatives(
    const ContextIndex& context, const Activity& anchor, const PendingTimes& pendingTimes, std::int64_t budget)
{
    struct Candidate {
        const Activity* entry;
        std::size_t position;
    };
    std::vector<Candidate> candidates;
    for (const ContextIndex::End& end : context.endingBefore(anchor.timestamp)) {
        const Activity& entry = *context.entries[end.position];
        if (entry.id == anchor.id)
            continue;
        if (const auto pending = pendingTimes.find(entry.id);
            pending != pendingTimes.end() && !(pending->second < anchor.timestamp))
            continue;
        if (EvidencePolicy::role(entry) != EvidencePolicy::excluded)
            candidates.push_back({&entry, end.position});
    }
    // Newest end first; the context's own order settles full ties.
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.entry->lastSeen != b.entry->lastSeen)
            return a.entry->lastSeen > b.entry->lastSeen;
        if (a.entry->id != b.entry->id)
            return a.entry->id > b.entry->id;
        return a.position < b.position;
    });
    std::vector<Activity> chosen;
    std::vector<std::string> chosenSurfaces;
    std::int64_t total = 0;
    for (const Candidate& candidate : candidates) {
        if (chosen.size() >= maximumContextObservations)
            break;
        if (std::ranges::any_of(chosen, [&](const Activity& kept) { return kept.id == candidate.entry->id; }))
            continue;
        std::string surface = AutomaticScreenshotPolicy::surfaceID(*candidate.entry);
        if (std::ranges::find(chosenSurfaces, surface) != chosenSurfaces.end())
            continue;
        const std::int64_t cost = ownTextBytes(*candidate.entry) + (chosen.empty() ? 0 : 1);
        if (total + cost > budget)
            continue;
        total += cost;
        chosen.push_back(*candidate.entry);
        chosenSurfaces.push_back(std::move(surface));
    }
    std::ranges::sort(chosen, PendingActivityHistory::comesBefore);
    return chosen;
}

// Representatives followed by the new observations [from, to) of `sorted`.
std::vector<Activity> windowEntries(
    const std::vector<Activity>& representatives, Entries sorted, std::size_t from, std::size_t to)
{
    std::vector<Activity> entries = representatives;
    entries.reserve(representatives.size() + (to - from));
    for (std::size_t i = from; i < to; ++i)
        entries.push_back(*sorted[i]);
    return entries;
}

// Where the walk from `start` stops: at the count limit, before a long
// pause, before an observation too large alone, or before the one that
// would pass the byte limit; the end of the list closes it without a cut.
struct WalkEnd {
    std::size_t end;
    bool cut;
};

WalkEnd walkNewObservations(Entries sorted, std::size_t start, const std::vector<Activity>& representatives,
    std::int64_t maximumBytes, std::int64_t maximumNew)
{
    std::int64_t running = representatives.empty() ? 0 : textBytes(representatives);
    const Activity* previous = representatives.empty() ? nullptr : &representatives.back();
    for (std::size_t j = start; j < sorted.size(); ++j) {
        const std::size_t i = j - start;
        if (static_cast<std::int64_t>(i) == maximumNew)
            return {j, true};
        if (i > 0 && gapBetween(*sorted[j - 1], *sorted[j]) > contextLookback)
            return {j, true};
        const std::int64_t own = ownTextBytes(*sorted[j]);
        if (own > maximumBytes)
            return {j, true};
        const std::int64_t cost = previous ? static_cast<std::int64_t>(recordBytes(*sorted[j], previous)) + 1 : own;
        if (running + cost > maximumBytes) {
            if (i == 0)
                failSize();
            return {j, true};
        }
        running += cost;
        previous = sorted[j];
    }
    return {sorted.size(), false};
}

// A window cut just before a work observation, while holding at most one
// work observation itself, ends instead before its own last work
// observation, so that one is reviewed together with the work that follows.
std::size_t movedCut(
    Entries sorted, std::size_t start, std::size_t end, std::int64_t maximumBytes, std::int64_t maximumNew)
{
    if (maximumNew <= 1 || !(gapBetween(*sorted[end - 1], *sorted[end]) <= contextLookback))
        return end;
    std::size_t w = end;
    while (w > start && !isWindowWork(*sorted[w - 1]))
        --w;
    if (w <= start + 1)
        return end; // no work observation after the window's first
    const std::size_t workAt = w - 1;
    const Entries run = sorted.subspan(workAt, end - workAt + 1);
    if (static_cast<std::int64_t>(run.size()) > maximumNew || std::ranges::count_if(run, isWindowWorkAt) < 2
        || textBytes(run) > maximumBytes)
        return end;
    return workAt;
}

// The cutting itself, over a pending list in observation order without
// repeated ids. With `firstOnly`, only the first window holding two work
// observations is returned, and windows without are skipped.
std::vector<Window> cutWindows(Entries sorted, const ContextIndex& context, std::int64_t maximumBytes,
    std::int64_t maximumNewObservations, bool firstOnly)
{
    PendingTimes pendingTimes;
    pendingTimes.reserve(sorted.size());
    for (const Activity* entry : sorted)
        pendingTimes.emplace(entry->id, entry->timestamp);
    const std::int64_t contextBudget = maximumBytes / 3;
    std::vector<Window> found;
    std::size_t start = 0;
    while (start < sorted.size()) {
        const Activity& anchor = *sorted[start];
        std::vector<Activity> chosenContext = chosenRepresentatives(context, anchor, pendingTimes, contextBudget);
        if (ownTextBytes(anchor) > maximumBytes)
            failSize();
        while (
            !chosenContext.empty() && textBytes(windowEntries(chosenContext, sorted, start, start + 1)) > maximumBytes)
            chosenContext.erase(chosenContext.begin());
        const WalkEnd walk = walkNewObservations(sorted, start, chosenContext, maximumBytes, maximumNewObservations);
        std::size_t end = walk.end;
        const auto workIn = [&](std::size_t to) {
            return std::ranges::count_if(chosenContext, isWindowWork)
                + std::count_if(sorted.begin() + static_cast<std::ptrdiff_t>(start),
                    sorted.begin() + static_cast<std::ptrdiff_t>(to), isWindowWorkAt);
        };
        if (walk.cut && workIn(end) <= 1)
            end = movedCut(sorted, start, end, maximumBytes, maximumNewObservations);
        Window window;
        window.entries = windowEntries(chosenContext, sorted, start, end);
        window.compressedBytes = ObservationCompression::text(window.entries).size();
        if (static_cast<std::int64_t>(window.compressedBytes) > maximumBytes)
            failSize();
        for (std::size_t i = start; i < end; ++i)
            window.newObservationIDs.insert(sorted[i]->id);
        if (!firstOnly)
            found.push_back(std::move(window));
        else if (window.workCount() >= 2)
            return {std::move(window)};
        start = end;
    }
    return found;
}

// The pending list in observation order, once its limits and ids are checked.
std::vector<const Activity*> checkedPending(Entries pending, std::int64_t maximumBytes, std::int64_t maximumNew)
{
    if (maximumBytes < 1 || maximumNew < 1 || hasDuplicateIDs(pending))
        failQueue();
    return inObservationOrder(pending);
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
    const std::array<const Activity*, 2> pair = {previous, &observation};
    const std::string text = ObservationCompression::textOf(pair);
    const std::vector<std::string_view> pieces = Text::splitAt(text, "\n");
    return pieces.empty() ? 0 : pieces.back().size();
}

std::vector<Activity> representatives(std::span<const Activity> context, const Activity& anchor,
    const std::unordered_map<std::string, Date>& pendingTimes, std::int64_t budget)
{
    const std::vector<const Activity*> entries = pointersTo(context);
    PendingTimes times;
    for (const auto& [id, begin] : pendingTimes)
        times.emplace(id, begin);
    return chosenRepresentatives(ContextIndex(entries), anchor, times, budget);
}

std::vector<Window> windows(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t maximumBytes, std::int64_t maximumNewObservations, bool firstOnly)
{
    const std::vector<const Activity*> sorted
        = checkedPending(pointersTo(pending), maximumBytes, maximumNewObservations);
    const std::vector<const Activity*> contextEntries = pointersTo(context);
    return cutWindows(sorted, ContextIndex(contextEntries), maximumBytes, maximumNewObservations, firstOnly);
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
    return firstAnalyzableWindowAmong(
        pointersTo(pending), pointersTo(context), maximumBytes, maximumNewObservations, now, lastReviewedTimestamp);
}

std::optional<Window> firstAnalyzableWindowAmong(std::span<const Activity* const> pending,
    std::span<const Activity* const> context, std::int64_t maximumBytes, std::int64_t maximumNewObservations,
    std::optional<Date> now, std::optional<Date> lastReviewedTimestamp)
{
    const std::vector<const Activity*> sorted = checkedPending(pending, maximumBytes, maximumNewObservations);
    const ContextIndex contextIndex(context);
    const auto whole
        = [&] { return firstOf(cutWindows(sorted, contextIndex, maximumBytes, maximumNewObservations, true)); };
    if (!now || sorted.empty())
        return whole();
    // Distinct ids make the order strict: the first is the oldest, the last the newest.
    if (!BackgroundAnalysisPolicy::prefersRecentWindow(
            sorted.front()->timestamp, sorted.back()->timestamp, lastReviewedTimestamp, *now))
        return whole();
    const Date cutoff = *now - BackgroundAnalysisPolicy::recentWorkInterval;
    std::size_t runStart = sorted.size() - 1;
    while (runStart > 0 && sorted[runStart - 1]->timestamp >= cutoff
        && gapBetween(*sorted[runStart - 1], *sorted[runStart]) <= contextLookback)
        --runStart;
    const Entries recentRun = Entries(sorted).subspan(runStart);
    if (std::optional<Window> recent
        = firstOf(cutWindows(recentRun, contextIndex, maximumBytes, maximumNewObservations, true)))
        return recent;
    return whole();
}

bool requiresPartition(
    std::span<const Activity> entries, std::int64_t maximumBytes, std::int64_t maximumNewObservations)
{
    return maximumBytes < 1 || maximumNewObservations < 1
        || static_cast<std::int64_t>(entries.size()) > maximumNewObservations || textBytes(entries) > maximumBytes;
}

} // namespace skeinwell::AutomaticReviewWindow
