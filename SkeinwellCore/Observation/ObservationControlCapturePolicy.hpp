#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/ScreenRect.hpp"

namespace skeinwell {

// The outcome of one accessibility control read. Diagnostics and the capture
// log show its raw value (`rawValue`).
enum class ObservationControlCaptureReason {
    unavailable,
    cancelled,
    foregroundChanged,
    excluded,
    readerBusy,
    focusedUnavailable,
    windowMismatch,
    unsafeFocus,
    noUsefulFocusedState,
    noRecentPointer,
    nearbyUnavailable,
    nearbyWindowMismatch,
    nearbyNoUsefulState,
    identityOrBudgetChanged,
    focusedContext,
    nearbyContext,
};

// "Accessibility unavailable", "Nearby control context available", …
std::string_view rawValue(ObservationControlCaptureReason reason);

// Running counters of control reads, kept by the capture service while it
// watches, so diagnostics can tell whether reading controls is worth its cost.
struct ObservationControlCaptureHealth {
    std::int64_t snapshots = 0;
    std::int64_t usefulSnapshots = 0;
    std::int64_t nearbySnapshots = 0;
    std::int64_t exactPixelSnapshots = 0;
    std::map<ObservationControlCaptureReason, std::int64_t> reasons;

    // One read with its outcome, the number of useful controls it gave, and
    // whether its frame's pixels were unchanged.
    void record(ObservationControlCaptureReason reason, std::size_t usefulControls, bool exactPixels);
    // "App controls: 3/5 useful snapshots (1 near a recent click); 2 unchanged frames."
    std::string summary() const;

    bool operator==(const ObservationControlCaptureHealth&) const = default;
};

// When the accessibility reader may read the control near the user's last
// click, instead of (or after) the focused control.
namespace ObservationControlCapturePolicy {

// A click younger than this may still be changing the screen; one older
// than the maximum may no longer be what the user is looking at.
inline constexpr double minimumPointerAge = 0.45;
inline constexpr double maximumPointerAge = 1.5;

// Focus roles that say nothing about the work (a page, a container), after
// lower-casing and removing one leading "ax". Only behind such a focus is
// the control under the pointer worth reading.
inline constexpr std::array<std::string_view, 8> neutralFocusRoles = {
    "webarea",
    "group",
    "scrollarea",
    "list",
    "table",
    "outline",
    "splitgroup",
    "layoutarea",
};

// clickAt + 0.45 s ≤ at ≤ clickAt + 1.5 s, both times finite.
bool isSettledPointer(Date clickAt, Date at);
// Whether the click may lead the reader to the control under it: it was in
// the captured window (`sameWindow`, decided by the reader from process,
// window and frame), lies inside that window's frame, was settled when the
// frame was captured, and the read happens after the capture and before the
// click grows stale. Every unusable time or coordinate gives false.
bool isRecentPointer(
    Date clickAt, Date capturedAt, Date readAt, bool sameWindow, ScreenPoint point, ScreenRect windowFrame);
// Whether to look for the control near the click after reading the focus:
// only when the focus was read safely, gave nothing useful, is a neutral
// container, and nothing about it hints at a secret. An absent subrole or
// label is passed as empty text.
bool permitsNearbyControl(std::string_view focusedRole, std::string_view focusedSubrole, std::string_view focusedLabel,
    bool safelyReadFocus, bool usefulFocusedControls);

} // namespace ObservationControlCapturePolicy

} // namespace skeinwell
