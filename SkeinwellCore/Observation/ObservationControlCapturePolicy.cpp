#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"

namespace skeinwell {

namespace {

// In the order of the enumeration.
constexpr std::array<std::string_view, 16> reasonRawValues = {
    "Accessibility unavailable",
    "Control read cancelled",
    "Foreground app changed",
    "Excluded control context",
    "Control reader busy",
    "Focused control unavailable",
    "Focused window identity differs",
    "Focused control unsafe or unavailable",
    "Focused control has no useful state",
    "No eligible recent click for control context",
    "Nearby control unavailable",
    "Nearby control window differs",
    "Nearby control has no useful state",
    "Control budget or window/focus changed",
    "Focused control context available",
    "Nearby control context available",
};

} // namespace

std::string_view rawValue(ObservationControlCaptureReason reason)
{
    return reasonRawValues.at(static_cast<std::size_t>(reason));
}

void ObservationControlCaptureHealth::record(
    ObservationControlCaptureReason reason, std::size_t usefulControls, bool exactPixels)
{
    ++snapshots;
    if (usefulControls > 0) {
        ++usefulSnapshots;
        if (reason == ObservationControlCaptureReason::nearbyContext)
            ++nearbySnapshots;
    }
    if (exactPixels)
        ++exactPixelSnapshots;
    ++reasons[reason];
}

std::string ObservationControlCaptureHealth::summary() const
{
    return "App controls: " + Text::decimal(usefulSnapshots) + "/" + Text::decimal(snapshots) + " useful snapshots ("
        + Text::decimal(nearbySnapshots) + " near a recent click); " + Text::decimal(exactPixelSnapshots)
        + " unchanged frames.";
}

namespace ObservationControlCapturePolicy {

namespace {

// Only lower-casing and one leading "ax": the reader passes the platform's
// own role names here, and a role spelled any other way is not one of the
// containers this rule trusts.
std::string focusRoleName(std::string_view rawRole)
{
    std::string role = Text::lowercased(rawRole);
    if (role.starts_with("ax"))
        role.erase(0, 2);
    return role;
}

bool isNeutralFocusRole(std::string_view rawRole)
{
    const std::string role = focusRoleName(rawRole);
    return std::find(neutralFocusRoles.begin(), neutralFocusRoles.end(), role) != neutralFocusRoles.end();
}

bool hintsAtSecret(std::string_view subrole, std::string_view label)
{
    return ObservationContext::isSensitiveControlMetadata(subrole)
        || Text::lowercased(subrole).find("secure") != std::string::npos
        || ObservationContext::isSensitiveControlMetadata(label);
}

} // namespace

bool isSettledPointer(Date clickAt, Date at)
{
    return clickAt.isFinite() && at.isFinite() && clickAt + minimumPointerAge <= at
        && at <= clickAt + maximumPointerAge;
}

bool isRecentPointer(
    Date clickAt, Date capturedAt, Date readAt, bool sameWindow, ScreenPoint point, ScreenRect windowFrame)
{
    if (!sameWindow)
        return false;
    if (!clickAt.isFinite() || !capturedAt.isFinite() || !readAt.isFinite())
        return false;
    if (!point.isFinite() || !windowFrame.isFinite() || !windowFrame.hasPositiveSize())
        return false;
    if (!windowFrame.contains(point))
        return false;
    return isSettledPointer(clickAt, capturedAt) && readAt >= capturedAt && readAt <= clickAt + maximumPointerAge;
}

bool permitsNearbyControl(std::string_view focusedRole, std::string_view focusedSubrole, std::string_view focusedLabel,
    bool safelyReadFocus, bool usefulFocusedControls)
{
    if (!safelyReadFocus || usefulFocusedControls)
        return false;
    return isNeutralFocusRole(focusedRole) && !hintsAtSecret(focusedSubrole, focusedLabel);
}

} // namespace ObservationControlCapturePolicy

} // namespace skeinwell
