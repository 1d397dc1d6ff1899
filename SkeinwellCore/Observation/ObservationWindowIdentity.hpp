#pragma once

#include <optional>
#include <string_view>

#include "SkeinwellCore/Observation/ScreenRect.hpp"

namespace skeinwell {

// Whether the window that accessibility reports is the window that was
// captured, so controls of another window never join an observation.
namespace ObservationWindowIdentity {

// Frames may differ by this many pixels on each of origin and size:
// toolkits and the window list round a window's bounds differently.
inline constexpr double frameTolerance = 2;

// True when both frames are usable and within the tolerance, and the titles
// agree once precomposed, trimmed and with dashes between spaces unified;
// a title that differs only by a trailing " - <application name>" (possibly
// followed by further " - " decorations) still agrees. An absent reported
// title or frame never matches.
bool matches(std::string_view expectedTitle, std::optional<std::string_view> reportedTitle,
    std::string_view applicationName, ScreenRect expectedFrame, std::optional<ScreenRect> reportedFrame);

} // namespace ObservationWindowIdentity

} // namespace skeinwell
