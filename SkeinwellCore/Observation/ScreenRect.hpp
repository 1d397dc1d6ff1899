#pragma once

#include <cmath>

namespace skeinwell {

// A position on the X11 root window, in pixels from its upper-left corner:
// the space of the window list and of pointer events. Doubles, because the
// rules compare frames and points with tolerances.
struct ScreenPoint {
    double x = 0;
    double y = 0;

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    bool operator==(const ScreenPoint&) const = default;
};

// A window's bounds on the X11 root window (origin at its upper left).
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool isFinite() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    }
    bool hasPositiveSize() const { return width > 0 && height > 0; }
    // Half-open on the far edges, so a point on the border between two
    // adjacent windows belongs to exactly one of them.
    bool contains(ScreenPoint point) const
    {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    bool operator==(const ScreenRect&) const = default;
};

} // namespace skeinwell
