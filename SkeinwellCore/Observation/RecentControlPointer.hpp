#pragma once

#include <cstdint>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/ScreenRect.hpp"

namespace skeinwell {

// Where and when the user last clicked inside a work window, so the control
// reader can look under the pointer when the focused control tells nothing.
// Frame and point are X11 root pixels, the space of the window list.
struct RecentControlPointer {
    std::int32_t pid = 0;
    std::uint32_t windowID = 0;
    ScreenRect windowFrame;
    Date at;
    ScreenPoint point;

    bool operator==(const RecentControlPointer&) const = default;
};

} // namespace skeinwell
