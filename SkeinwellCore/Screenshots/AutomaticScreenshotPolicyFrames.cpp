// The rules of AutomaticScreenshotPolicy that look at many frames at once:
// transition pairs, retention and the selection for a review. They work on
// borrowed pointers and copy only the frames they return, since a retained
// list holds up to 24 MB of image data.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"

namespace skeinwell::AutomaticScreenshotPolicy {

namespace {

using FrameList = std::vector<const AnalysisImage*>;

// Selection scores taken as points: a new surface is worth 60, and distance
// in time one point per 10 seconds up to 45.
constexpr double novelSurfacePoints = 60;
constexpr double secondsPerSpreadPoint = 10;
constexpr double maximumSpreadPoints = 45;

FrameList referencesTo(std::span<const AnalysisImage> images)
{
    FrameList frames;
    frames.reserve(images.size());
    for (const AnalysisImage& image : images)
        frames.push_back(&image);
    return frames;
}

std::vector<AnalysisImage> copiesOf(const FrameList& frames)
{
    std::vector<AnalysisImage> images;
    images.reserve(frames.size());
    for (const AnalysisImage* frame : frames)
        images.push_back(*frame);
    return images;
}

// The frames of `images` that `frames` points to, moved out in that order.
std::vector<AnalysisImage> movedOut(std::vector<AnalysisImage>& images, const FrameList& frames)
{
    std::vector<AnalysisImage> moved;
    moved.reserve(frames.size());
    for (const AnalysisImage* frame : frames)
        moved.push_back(std::move(images[static_cast<std::size_t>(frame - images.data())]));
    return moved;
}

const Activity& frameActivityOf(const Activity& entry) { return entry; }
const Activity& frameActivityOf(const SharedActivity& entry) { return *entry; }

// The eligible observations (only the allowed ones, when a set is given) by
// id, the first of a repeated id winning.
template <class Entries>
ObservationIndex eligibleIndex(const Entries& entries, const IDSet* allowed)
{
    ObservationIndex index;
    for (const auto& item : entries) {
        const Activity& entry = frameActivityOf(item);
        if ((!allowed || allowed->contains(entry.id)) && !index.contains(entry.id) && isEligible(entry))
            index.emplace(entry.id, &entry);
    }
    return index;
}

const Activity* observationOf(const AnalysisImage& image, const ObservationIndex& index)
{
    const auto found = index.find(image.observationID);
    return found == index.end() ? nullptr : found->second;
}

bool isValidFor(const AnalysisImage& image, const Activity& observation)
{
    try {
        AnalysisImage::validate(std::span(&image, 1), std::span(&observation, 1));
        return true;
    } catch (const AnalysisError&) {
        return false;
    }
}

bool isSoundFrame(const AnalysisImage& image)
{
    try {
        AnalysisImage::validateAutomatic(std::span(&image, 1));
        return true;
    } catch (const AnalysisError&) {
        return false;
    }
}

bool capturedBefore(const AnalysisImage& a, const AnalysisImage& b, bool later)
{
    const double aTime = a.capturedAt ? a.capturedAt->seconds : -std::numeric_limits<double>::infinity();
    const double bTime = b.capturedAt ? b.capturedAt->seconds : -std::numeric_limits<double>::infinity();
    if (aTime != bTime)
        return later ? aTime > bTime : aTime < bTime;
    return a.id < b.id;
}

// The earlier frame of a transition pair shows the same screen and the same
// text as the later one, with other pixels, shortly before it.
bool isEarlierFrameOfChange(
    const AnalysisImage& candidate, const Activity& earlier, const AnalysisImage& current, const Activity& later)
{
    if (candidate.id == current.id || !earlier.visualDigest || !candidate.capturedAt)
        return false;
    const double gap = *current.capturedAt - *candidate.capturedAt;
    if (!(gap > 0 && gap <= transitionWindow))
        return false;
    // The cheap comparisons go first: the surface digests and the evidence
    // roles are only needed for frames that already look like the same
    // screen.
    return earlier.visualDigest != later.visualDigest && earlier.text == later.text
        && earlier.fullTextDigest == later.fullTextDigest && surfaceID(earlier) == surfaceID(later)
        && EvidencePolicy::role(earlier) == EvidencePolicy::role(later);
}

// A `now` that is not finite cannot say what is old or from the future: it
// would otherwise drop every frame, so only the count and byte limits apply
// then, as for the history.
bool isRetainable(const AnalysisImage& image, Date now, bool validated)
{
    if (!image.isAutomatic() || (!validated && !isSoundFrame(image)))
        return false;
    return !now.isFinite()
        || (*image.capturedAt >= now - retentionSeconds && *image.capturedAt <= now + futureToleranceSeconds);
}

// Protected frames first, then frames of pending observations (the better
// scored first), each group newest first.
bool retainedBefore(const AnalysisImage& a, const AnalysisImage& b, const IDSet& pending, const IDSet& protectedImages)
{
    const bool aProtected = protectedImages.contains(a.id);
    if (aProtected != protectedImages.contains(b.id))
        return aProtected;
    const bool aPending = pending.contains(a.observationID);
    const bool bPending = pending.contains(b.observationID);
    if (aPending != bPending)
        return aPending;
    if (aPending && a.selectionScore.value_or(0) != b.selectionScore.value_or(0))
        return a.selectionScore.value_or(0) > b.selectionScore.value_or(0);
    return newestFirst(a, b);
}

// `validated`: the frames passed AnalysisImage::validateAutomatic, so each is
// sound and its fingerprint need not be computed again.
FrameList retained(
    FrameList frames, Date now, const IDSet& pending, const IDSet& protectedImages, bool validated = false)
{
    std::erase_if(frames, [&](const AnalysisImage* frame) { return !isRetainable(*frame, now, validated); });
    std::ranges::stable_sort(frames, [&](const AnalysisImage* a, const AnalysisImage* b) {
        return retainedBefore(*a, *b, pending, protectedImages);
    });

    // A frame that does not fit is skipped, not the end of the walk: a later,
    // smaller frame may still fit the byte limit.
    FrameList kept;
    std::size_t bytes = 0;
    std::set<std::string_view> fingerprints;
    for (const AnalysisImage* frame : frames) {
        if (kept.size() >= maxAutomaticCount || frame->data.size() > maxAutomaticBytes - bytes
            || fingerprints.contains(*frame->visualFingerprint))
            continue;
        kept.push_back(frame);
        bytes += frame->data.size();
        fingerprints.insert(*frame->visualFingerprint);
    }
    std::ranges::stable_sort(
        kept, oldestFirst, [](const AnalysisImage* frame) -> const AnalysisImage& { return *frame; });
    return kept;
}

// Newest first, without a repeated id or a repeated picture.
FrameList distinctNewestFirst(FrameList candidates)
{
    std::ranges::stable_sort(
        candidates, newestFirst, [](const AnalysisImage* frame) -> const AnalysisImage& { return *frame; });
    FrameList pool;
    std::set<std::string_view> ids;
    std::set<std::string_view> fingerprints;
    for (const AnalysisImage* frame : candidates) {
        const bool repeatedID = !ids.insert(frame->id).second;
        if (repeatedID || fingerprints.contains(*frame->visualFingerprint))
            continue;
        pool.push_back(frame);
        fingerprints.insert(*frame->visualFingerprint);
    }
    return pool;
}

// The first transition pair found walking the pool with pending observations
// first, then by score, then newest first.
std::optional<TransitionPair> bestTransitionPair(
    const FrameList& pool, const IDSet& pending, const ObservationIndex& index)
{
    FrameList order = pool;
    std::ranges::stable_sort(order, [&](const AnalysisImage* a, const AnalysisImage* b) {
        const bool aPending = pending.contains(a->observationID);
        if (aPending != pending.contains(b->observationID))
            return aPending;
        if (a->selectionScore.value_or(0) != b->selectionScore.value_or(0))
            return a->selectionScore.value_or(0) > b->selectionScore.value_or(0);
        return newestFirst(*a, *b);
    });
    for (const AnalysisImage* frame : order)
        if (std::optional<TransitionPair> pair = transitionPair(*frame, pool, index))
            return pair;
    return std::nullopt;
}

bool isBetterAddition(double value, double distance, const AnalysisImage& frame, double bestValue, double bestDistance,
    const AnalysisImage& best)
{
    if (value != bestValue)
        return value > bestValue;
    if (distance != bestDistance)
        return distance > bestDistance;
    return newestFirst(frame, best);
}

// The frame of the pool that adds most to `chosen`; ties go to the frame
// farther in time from the chosen ones, then to the newest.
FrameList::iterator bestAddition(FrameList& pool, const FrameList& chosen, const ObservationIndex& index)
{
    auto best = pool.begin();
    double bestValue = selectionValue(**best, chosen, index);
    double bestDistance = temporalDistance(**best, chosen);
    for (auto it = std::next(pool.begin()); it != pool.end(); ++it) {
        const double value = selectionValue(**it, chosen, index);
        const double distance = temporalDistance(**it, chosen);
        if (isBetterAddition(value, distance, **it, bestValue, bestDistance, **best)) {
            best = it;
            bestValue = value;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

std::optional<TransitionPair> transitionPair(
    const AnalysisImage& current, FrameRefs candidates, const ObservationIndex& entries)
{
    const Activity* later = observationOf(current, entries);
    if (!later || later->visualEvidenceNeeded != true || !later->visualDigest || !current.capturedAt)
        return std::nullopt;

    // Of the frames before the change, the one closest to it.
    const AnalysisImage* before = nullptr;
    for (const AnalysisImage* candidate : candidates) {
        const Activity* earlier = observationOf(*candidate, entries);
        if (!earlier || !isEarlierFrameOfChange(*candidate, *earlier, current, *later))
            continue;
        if (!before || newestFirst(*candidate, *before))
            before = candidate;
    }
    if (!before)
        return std::nullopt;
    TransitionPair pair;
    pair.earlier = before;
    pair.later = &current;
    return pair;
}

bool newestFirst(const AnalysisImage& a, const AnalysisImage& b) { return capturedBefore(a, b, true); }

bool oldestFirst(const AnalysisImage& a, const AnalysisImage& b) { return capturedBefore(a, b, false); }

namespace {

// Pruning looks only at the observations of the frames, so only those are
// checked for eligibility: a full history holds tens of thousands.
IDSet framedObservationIDs(std::span<const AnalysisImage> images)
{
    IDSet ids;
    for (const AnalysisImage& image : images)
        ids.insert(image.observationID);
    return ids;
}

FrameList keptWithObservations(
    std::span<const AnalysisImage> images, const ObservationIndex& index, Date now, const IDSet& pendingObservationIDs)
{
    FrameList candidates;
    for (const AnalysisImage& image : images)
        if (const Activity* observation = observationOf(image, index); observation && isValidFor(image, *observation))
            candidates.push_back(&image);

    // The before-and-after pair of a change still awaiting review is the one
    // thing the text of that review cannot show, so it outranks everything.
    IDSet protectedImages;
    for (const AnalysisImage* candidate : candidates) {
        if (!pendingObservationIDs.contains(candidate->observationID))
            continue;
        if (const std::optional<TransitionPair> pair = transitionPair(*candidate, candidates, index)) {
            protectedImages.insert(pair->earlier->id);
            protectedImages.insert(pair->later->id);
        }
    }
    return retained(std::move(candidates), now, pendingObservationIDs, protectedImages);
}

} // namespace

std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, std::span<const Activity> entries, Date now,
    const IDSet& pendingObservationIDs)
{
    const IDSet framed = framedObservationIDs(images);
    return copiesOf(keptWithObservations(images, eligibleIndex(entries, &framed), now, pendingObservationIDs));
}

std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, std::span<const SharedActivity> entries,
    Date now, const IDSet& pendingObservationIDs)
{
    const IDSet framed = framedObservationIDs(images);
    return copiesOf(keptWithObservations(images, eligibleIndex(entries, &framed), now, pendingObservationIDs));
}

std::vector<AnalysisImage> prune(std::vector<AnalysisImage>&& images, std::span<const SharedActivity> entries,
    Date now, const IDSet& pendingObservationIDs)
{
    const IDSet framed = framedObservationIDs(images);
    const FrameList kept = keptWithObservations(images, eligibleIndex(entries, &framed), now, pendingObservationIDs);
    return movedOut(images, kept);
}

std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, Date now, const IDSet& pendingObservationIDs)
{
    return pruned(images, now, pendingObservationIDs, {});
}

std::vector<AnalysisImage> prune(std::vector<AnalysisImage>&& images, Date now, const IDSet& pendingObservationIDs)
{
    return movedOut(images, retained(referencesTo(images), now, pendingObservationIDs, {}));
}

std::vector<AnalysisImage> pruneValidated(
    std::vector<AnalysisImage>&& images, Date now, const IDSet& pendingObservationIDs)
{
    return movedOut(images, retained(referencesTo(images), now, pendingObservationIDs, {}, true));
}

std::vector<AnalysisImage> pruned(
    std::span<const AnalysisImage> images, Date now, const IDSet& pendingObservationIDs, const IDSet& protectedImages)
{
    return copiesOf(retained(referencesTo(images), now, pendingObservationIDs, protectedImages));
}

bool retainedFramesChanged(std::span<const AnalysisImage> from, std::span<const AnalysisImage> to)
{
    return !std::ranges::equal(from, to);
}

std::vector<AnalysisImage> select(std::span<const AnalysisImage> images, std::span<const Activity> entries,
    const std::optional<IDSet>& allowedObservationIDs, std::int64_t maximumCount, const IDSet& pendingObservationIDs)
{
    if (maximumCount <= 0)
        return {};
    const std::size_t limit = std::min(static_cast<std::size_t>(maximumCount), AnalysisImage::maximumCount);
    const ObservationIndex index = eligibleIndex(entries, allowedObservationIDs ? &*allowedObservationIDs : nullptr);

    FrameList candidates;
    for (const AnalysisImage& image : images) {
        const Activity* observation = image.isAutomatic() ? observationOf(image, index) : nullptr;
        if (observation && requiresVisualEvidence(*observation) && isValidFor(image, *observation))
            candidates.push_back(&image);
    }
    FrameList pool = distinctNewestFirst(std::move(candidates));

    FrameList chosen;
    if (limit >= 2) {
        if (const std::optional<TransitionPair> pair = bestTransitionPair(pool, pendingObservationIDs, index)) {
            chosen = {pair->earlier, pair->later};
            std::erase_if(
                pool, [&](const AnalysisImage* frame) { return frame == pair->earlier || frame == pair->later; });
        }
    }
    while (chosen.size() < limit && !pool.empty()) {
        const auto best = bestAddition(pool, chosen, index);
        chosen.push_back(*best);
        pool.erase(best);
    }
    std::ranges::stable_sort(
        chosen, oldestFirst, [](const AnalysisImage* frame) -> const AnalysisImage& { return *frame; });
    return copiesOf(chosen);
}

double selectionValue(const AnalysisImage& frame, FrameRefs chosen, const ObservationIndex& entries)
{
    const Activity* observation = observationOf(frame, entries);
    if (!observation || !frame.capturedAt)
        return -std::numeric_limits<double>::infinity();
    const std::string surface = surfaceID(*observation);
    const bool surfaceCovered = std::ranges::any_of(chosen, [&](const AnalysisImage* other) {
        const Activity* otherObservation = observationOf(*other, entries);
        return otherObservation && surfaceID(*otherObservation) == surface;
    });
    const double novelty = surfaceCovered ? 0 : novelSurfacePoints;
    const double spread = std::min(temporalDistance(frame, chosen) / secondsPerSpreadPoint, maximumSpreadPoints);
    return spread + novelty + static_cast<double>(frame.selectionScore.value_or(0));
}

double temporalDistance(const AnalysisImage& frame, FrameRefs chosen)
{
    if (!frame.capturedAt)
        return 0;
    std::optional<double> nearest;
    for (const AnalysisImage* other : chosen)
        if (other->capturedAt) {
            const double distance = std::abs(*frame.capturedAt - *other->capturedAt);
            nearest = nearest ? std::min(*nearest, distance) : distance;
        }
    return nearest.value_or(0);
}

} // namespace skeinwell::AutomaticScreenshotPolicy
