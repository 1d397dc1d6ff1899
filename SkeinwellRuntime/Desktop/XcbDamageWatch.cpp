#include "SkeinwellRuntime/Desktop/XcbDamageWatch.hpp"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

namespace skeinwell {

XcbDamageWatch::XcbDamageWatch(const XcbConnection& connection) : m_connection(connection) {}

XcbDamageWatch::~XcbDamageWatch()
{
    stop();
}

bool XcbDamageWatch::watch(xcb_drawable_t drawable)
{
    stop();
    if (!m_connection.hasDamage())
        return false;
    xcb_connection_t* c = m_connection.get();
    const std::uint32_t region = xcb_generate_id(c);
    const std::uint32_t damage = xcb_generate_id(c);
    const auto regionCookie = xcb_xfixes_create_region_checked(c, region, 0, nullptr);
    // Non-empty is the least the server can report: we never read its events,
    // and at this level it sends one only when damage starts to accumulate.
    const auto damageCookie
        = xcb_damage_create_checked(c, damage, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    // A new damage starts with the whole window drawn, for its first report;
    // the caller reads the whole of it anyway.
    const auto clearCookie = xcb_damage_subtract_checked(c, damage, XCB_XFIXES_REGION_NONE, XCB_XFIXES_REGION_NONE);
    const bool regionMade = xcbRequestError(c, regionCookie) == 0;
    const bool damageMade = xcbRequestError(c, damageCookie) == 0;
    const bool cleared = xcbRequestError(c, clearCookie) == 0;
    m_region = regionMade ? region : 0;
    m_damage = damageMade ? damage : 0;
    m_drawable = drawable;
    if (!(regionMade && damageMade && cleared)) {
        stop();
        return false;
    }
    return true;
}

std::optional<XcbDamageWatch::Look> XcbDamageWatch::lookAtDrawn()
{
    if (m_damage == 0)
        return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    // The notices the server sends at the non-empty level carry nothing we
    // need; they would only pile up in the connection's queue.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c))
        std::free(event);
    // Checked, so a damage that went with its drawable cannot pass for one
    // with nothing drawn: the region would keep its last contents.
    return Look {m_drawable, xcb_damage_subtract_checked(c, m_damage, XCB_XFIXES_REGION_NONE, m_region),
        xcb_xfixes_fetch_region(c, m_region)};
}

std::optional<PixelRect> XcbDamageWatch::takeDrawn(const Look& look, const PixelRect& area)
{
    xcb_connection_t* c = m_connection.get();
    const auto region = xcbReply(c, xcb_xfixes_fetch_region_reply, look.region);
    if (xcbRequestError(c, look.subtract) != 0 || !region) {
        stop();
        return std::nullopt;
    }
    const xcb_rectangle_t* rectangles = xcb_xfixes_fetch_region_rectangles(region.value.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(region.value.get());
    PixelRect drawn;
    for (int i = 0; i < count; ++i) {
        const PixelRect rectangle {rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height};
        drawn = boundingUnion(drawn, intersection(rectangle, area));
    }
    return drawn;
}

std::optional<PixelRect> XcbDamageWatch::takeDrawn(const PixelRect& area)
{
    const auto look = lookAtDrawn();
    if (!look)
        return std::nullopt;
    return takeDrawn(*look, area);
}

void XcbDamageWatch::drop(const Look& look)
{
    xcb_connection_t* c = m_connection.get();
    xcb_discard_reply(c, look.region.sequence);
    std::free(xcb_request_check(c, look.subtract));
}

void XcbDamageWatch::stop()
{
    if (m_connection.error() == 0) {
        if (m_damage != 0)
            xcb_damage_destroy(m_connection.get(), m_damage);
        if (m_region != 0)
            xcb_xfixes_destroy_region(m_connection.get(), m_region);
    }
    m_damage = 0;
    m_region = 0;
    m_drawable = 0;
}

} // namespace skeinwell
