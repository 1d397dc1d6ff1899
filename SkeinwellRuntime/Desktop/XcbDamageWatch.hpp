#pragma once

#include <optional>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellRuntime/Desktop/XcbConnection.hpp"

namespace skeinwell {

// What was drawn into one drawable since the last look, from the X DAMAGE
// extension. The server reports every change of a drawable's contents, so
// an area nothing was drawn into still holds the pixels last read from it.
// Watches one drawable at a time; lives no longer than its connection.
class XcbDamageWatch {
public:
    explicit XcbDamageWatch(const XcbConnection& connection);
    ~XcbDamageWatch();
    XcbDamageWatch(const XcbDamageWatch&) = delete;
    XcbDamageWatch& operator=(const XcbDamageWatch&) = delete;

    // Forgets what was drawn so far and watches `drawable` from now on; false
    // when the server cannot report damage or refused to watch it.
    bool watch(xcb_drawable_t drawable);
    // Whether `drawable` is watched since the last watch() for it.
    bool watches(xcb_drawable_t drawable) const { return m_damage != 0 && m_drawable == drawable; }
    // The smallest rectangle holding everything drawn inside `area` since
    // the last look, in the drawable's coordinates (empty when nothing was),
    // and forgets it. None when the server could not answer (the drawable is
    // gone): the watch then ends.
    std::optional<PixelRect> takeDrawn(const PixelRect& area);
    void stop();

private:
    const XcbConnection& m_connection;
    xcb_drawable_t m_drawable = 0;
    std::uint32_t m_damage = 0;
    std::uint32_t m_region = 0;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect boundingUnion(const PixelRect& a, const PixelRect& b);
// The part of `a` inside `b`; empty when they do not meet.
PixelRect intersection(const PixelRect& a, const PixelRect& b);

} // namespace skeinwell
