#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

struct Activity;
class SharedActivity;

// Which observations may have automatic screenshots, when a captured frame is
// worth keeping, which frames survive pruning, and which frames a review
// gets to see. Everything here is a pure function of its arguments.
namespace AutomaticScreenshotPolicy {

// Least time between two frames of one surface unless a selection changed.
inline constexpr double minimumInterval = 10;
// Automatic frames retained, by count and by total bytes of their data.
inline constexpr std::size_t maxAutomaticCount = 120;
inline constexpr std::size_t maxAutomaticBytes = 24'000'000;
// Frames older than seven days before the pruning time go.
inline constexpr double retentionSeconds = 604'800;
// A frame captured up to this far after the pruning time still counts, so a
// clock that steps back a little does not throw away the newest frame.
inline constexpr double futureToleranceSeconds = 1;
// Greatest distance between the two frames of a transition pair.
inline constexpr double transitionWindow = 180;

inline constexpr std::string_view lowConfidenceReason = "Low OCR confidence in visible fields";
inline constexpr std::string_view ambiguousSelectionReason = "Ambiguous visible selection";
inline constexpr std::string_view selectionChangedReason = "Visible selection state changed";
inline constexpr std::string_view newSurfaceReason = "New work surface";
inline constexpr std::string_view fieldsChangedReason = "Uncertain visible fields changed";

using IDSet = std::set<std::string, std::less<>>;
// Observations by id, borrowed from the caller's list; the first entry of a
// repeated id wins.
using ObservationIndex = std::map<std::string_view, const Activity*>;

// The last frame taken of one surface, kept by capture (one per surface).
struct CaptureState {
    std::string surfaceID;
    std::string visualFingerprint;
    std::optional<std::string> selectionStateFingerprint; // the frame's control fingerprint
    Date capturedAt;
    std::optional<std::string> contentFingerprint; // the observation's text evidence fingerprint

    bool operator==(const CaptureState&) const = default;
};

struct Decision {
    std::int64_t score = 0; // 0 to 100
    std::string reason; // one of the five reason texts above

    bool operator==(const Decision&) const = default;
};

// The observation may have automatic frames at all: not excluded, not a
// sign-in or key page (documentation about them is fine), not a sensitive
// screen, and with at least three words of readable text.
bool isEligible(const Activity& entry);
// An eligible work observation that cannot be understood from its text alone.
bool requiresVisualEvidence(const Activity& entry);
// The work surface: application id and window title, whatever the text.
std::string surfaceID(const Activity& entry);

// What decision() needs of a frame before it may keep one, known before the
// frame is made: nothing (it keeps none, whatever the frame shows), a
// selection state other than the last frame's of its surface (within
// `minimumInterval` of that frame, or with its text as then, only a changed
// selection adds evidence), or anything.
enum class FrameNeed { none, newSelectionState, any };
FrameNeed frameNeed(const Activity& entry, const std::optional<CaptureState>& previous, std::optional<Date> capturedAt);
// Whether a freshly sanitised frame adds evidence over the last frame of its
// surface, with how much and why; none when it does not. `capturedAt`
// absent means the observation's timestamp.
std::optional<Decision> decision(const Activity& entry, std::string_view visualFingerprint,
    const std::optional<std::string>& selectionStateFingerprint, const std::optional<CaptureState>& previous,
    std::optional<Date> capturedAt);

// Automatic frames worth keeping at `now`, oldest first: valid frames of
// eligible observations, with the before-and-after pair of a visual change
// of a pending observation protected.
std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, std::span<const Activity> entries, Date now,
    const IDSet& pendingObservationIDs);
std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, std::span<const SharedActivity> entries,
    Date now, const IDSet& pendingObservationIDs);
// The same, moving the frames kept out of `images` instead of copying them.
std::vector<AnalysisImage> prune(std::vector<AnalysisImage>&& images, std::span<const SharedActivity> entries,
    Date now, const IDSet& pendingObservationIDs);
// The same without looking at observations (nothing is protected).
std::vector<AnalysisImage> prune(std::span<const AnalysisImage> images, Date now, const IDSet& pendingObservationIDs);
// The same, moving the frames kept out of `images` instead of copying them.
std::vector<AnalysisImage> prune(std::vector<AnalysisImage>&& images, Date now, const IDSet& pendingObservationIDs);
// The same for frames AnalysisImage::validateAutomatic has just accepted:
// they are not checked again (each check hashes the frame's bytes).
std::vector<AnalysisImage> pruneValidated(
    std::vector<AnalysisImage>&& images, Date now, const IDSet& pendingObservationIDs);
// The retention core: valid automatic frames no older than seven days and no
// more than a second in the future, the best within the count and byte
// limits and without repeated fingerprints, oldest first.
std::vector<AnalysisImage> pruned(
    std::span<const AnalysisImage> images, Date now, const IDSet& pendingObservationIDs, const IDSet& protectedImages);
// Whether the retained list must be saved and published again.
bool retainedFramesChanged(std::span<const AnalysisImage> from, std::span<const AnalysisImage> to);

// The frames worth sending to a review, at most `maximumCount` (and never
// more than a review may carry), returned oldest first.
std::vector<AnalysisImage> select(std::span<const AnalysisImage> images, std::span<const Activity> entries,
    const std::optional<IDSet>& allowedObservationIDs, std::int64_t maximumCount, const IDSet& pendingObservationIDs);

// Frames borrowed from the caller's lists, for the rules that look at many
// frames without copying their data.
using FrameRefs = std::span<const AnalysisImage* const>;

// Two frames of one screen whose pixels changed while its text did not.
struct TransitionPair {
    const AnalysisImage* earlier = nullptr;
    const AnalysisImage* later = nullptr;
};
// The pair ending at `current`, its earlier frame the newest of `candidates`
// that shows the same screen and text with other pixels at most three
// minutes before; none when `current` shows no such change.
std::optional<TransitionPair> transitionPair(
    const AnalysisImage& current, FrameRefs candidates, const ObservationIndex& entries);

// Total orders on frames: by capture time (absent is the most distant past),
// ties by the smaller id.
bool newestFirst(const AnalysisImage& a, const AnalysisImage& b);
bool oldestFirst(const AnalysisImage& a, const AnalysisImage& b);

// How much a frame adds to those already chosen: its capture score, 60 for a
// surface not yet covered, and up to 45 for distance in time.
double selectionValue(const AnalysisImage& frame, FrameRefs chosen, const ObservationIndex& entries);
// Seconds to the nearest chosen frame; 0 when either side has no time.
double temporalDistance(const AnalysisImage& frame, FrameRefs chosen);

} // namespace AutomaticScreenshotPolicy

} // namespace skeinwell
