#pragma once

#include <optional>

#include <xcb/xfixes.h>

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
    // A look at what was drawn, asked for before the area it is for is
    // known, so it can travel with other requests. Taken by takeDrawn or
    // dropped.
    struct Look {
        xcb_drawable_t drawable = 0;
        xcb_void_cookie_t subtract;
        xcb_xfixes_fetch_region_cookie_t region;
    };
    // Forgets what was drawn so far, as takeDrawn does; none when nothing is
    // watched.
    std::optional<Look> lookAtDrawn();
    // The smallest rectangle holding everything drawn inside `area` up to
    // `look`, in the drawable's coordinates (empty when nothing was). None
    // when the server could not answer (the drawable is gone): the watch then
    // ends.
    std::optional<PixelRect> takeDrawn(const Look& look, const PixelRect& area);
    std::optional<PixelRect> takeDrawn(const PixelRect& area);
    // Takes the look's answers unread (xcb would keep them otherwise).
    void drop(const Look& look);
    void stop();

private:
    const XcbConnection& m_connection;
    xcb_drawable_t m_drawable = 0;
    std::uint32_t m_damage = 0;
    std::uint32_t m_region = 0;
};

} // namespace skeinwell
