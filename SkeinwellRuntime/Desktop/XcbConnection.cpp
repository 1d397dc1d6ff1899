#include "SkeinwellRuntime/Desktop/XcbConnection.hpp"

#include <cstring>
#include <string_view>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace skeinwell {

namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(XcbAtom::count)> xcbAtomNames {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE",
    "_NET_FRAME_EXTENTS",
};

// Property values are short (titles, ids, the client list); this bounds what
// one odd window can make us read, in 32-bit units.
constexpr std::uint32_t xcbLongestProperty = 1u << 20;

bool extensionPresent(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data != nullptr && data->present != 0;
}

} // namespace

std::uint8_t xcbRequestError(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    if (error == nullptr)
        return 0;
    const std::uint8_t code = error->error_code;
    std::free(error);
    return code;
}

std::unique_ptr<XcbConnection> XcbConnection::open(const std::optional<std::string>& displayName, int* connectionError)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName ? displayName->c_str() : nullptr, &screenNumber);
    if (const int error = xcb_connection_has_error(connection); error != 0) {
        xcb_disconnect(connection);
        if (connectionError != nullptr)
            *connectionError = error;
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        if (connectionError != nullptr)
            *connectionError = XCB_CONN_CLOSED_INVALID_SCREEN;
        return nullptr;
    }
    std::unique_ptr<XcbConnection> result(new XcbConnection(connection, screens.data));
    result->internAtoms();
    result->queryExtensions();
    if (const int error = result->error(); error != 0) {
        if (connectionError != nullptr)
            *connectionError = error;
        return nullptr;
    }
    return result;
}

XcbConnection::XcbConnection(xcb_connection_t* connection, xcb_screen_t* screen)
    : m_connection(connection), m_screen(screen)
{
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

void XcbConnection::internAtoms()
{
    std::array<xcb_intern_atom_cookie_t, xcbAtomNames.size()> cookies {};
    for (std::size_t i = 0; i < xcbAtomNames.size(); ++i)
        cookies[i] = xcb_intern_atom(
            m_connection, 0, static_cast<std::uint16_t>(xcbAtomNames[i].size()), xcbAtomNames[i].data());
    for (std::size_t i = 0; i < xcbAtomNames.size(); ++i) {
        const auto reply = xcbReply(m_connection, xcb_intern_atom_reply, cookies[i]);
        m_atoms[i] = reply ? reply->atom : XCB_NONE;
    }
}

void XcbConnection::queryExtensions()
{
    // Ask for all at once; the answers are cached by the library.
    xcb_prefetch_extension_data(m_connection, &xcb_composite_id);
    xcb_prefetch_extension_data(m_connection, &xcb_shm_id);
    xcb_prefetch_extension_data(m_connection, &xcb_screensaver_id);
    xcb_prefetch_extension_data(m_connection, &xcb_res_id);
    xcb_prefetch_extension_data(m_connection, &xcb_damage_id);
    xcb_prefetch_extension_data(m_connection, &xcb_xfixes_id);

    if (extensionPresent(m_connection, &xcb_composite_id)) {
        // Naming a window's pixmap needs version 0.2; the server holds each
        // client to the version it announced.
        const auto version = xcbReply(
            m_connection, xcb_composite_query_version_reply, xcb_composite_query_version(m_connection, 0, 4));
        m_hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    m_hasSharedMemory = extensionPresent(m_connection, &xcb_shm_id);
    m_hasScreenSaver = extensionPresent(m_connection, &xcb_screensaver_id);
    if (extensionPresent(m_connection, &xcb_res_id)) {
        // Client ids (and with them process ids) arrived in version 1.2.
        const auto version
            = xcbReply(m_connection, xcb_res_query_version_reply, xcb_res_query_version(m_connection, 1, 2));
        m_hasResources = version && (version->server_major > 1 || version->server_minor >= 2);
    }
    m_hasDamage = queryDamage();
}

bool XcbConnection::queryDamage()
{
    if (!extensionPresent(m_connection, &xcb_damage_id) || !extensionPresent(m_connection, &xcb_xfixes_id))
        return false;
    // Damage is read out through regions, which arrived in XFixes 2; both
    // servers refuse every other request until the client told its version.
    const auto fixesCookie = xcb_xfixes_query_version(m_connection, 2, 0);
    const auto damageCookie = xcb_damage_query_version(m_connection, 1, 1);
    const auto fixes = xcbReply(m_connection, xcb_xfixes_query_version_reply, fixesCookie);
    const auto damage = xcbReply(m_connection, xcb_damage_query_version_reply, damageCookie);
    return fixes && fixes->major_version >= 2 && damage
        && (damage->major_version > 1 || (damage->major_version == 1 && damage->minor_version >= 1));
}

const xcb_visualtype_t* XcbConnection::visual(xcb_visualid_t id) const
{
    for (auto depths = xcb_screen_allowed_depths_iterator(m_screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

std::optional<XcbConnection::PixelFormat> XcbConnection::pixelFormat(std::uint8_t depth) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return PixelFormat {formats.data->bits_per_pixel, formats.data->scanline_pad};
    }
    return std::nullopt;
}

bool XcbConnection::imageIsMostSignificantByteFirst() const
{
    return xcb_get_setup(m_connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
}

std::uint32_t XcbProperty::item(std::size_t index) const
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + index * 4, 4);
    return value;
}

xcb_get_property_cookie_t requestProperty(const XcbConnection& connection, xcb_window_t window, xcb_atom_t property)
{
    return xcb_get_property(connection.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, xcbLongestProperty);
}

std::optional<XcbProperty> takeProperty(const XcbConnection& connection, xcb_get_property_cookie_t cookie)
{
    const auto reply = xcbReply(connection.get(), xcb_get_property_reply, cookie);
    if (!reply || reply->type == XCB_NONE)
        return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.value.get()));
    const int length = xcb_get_property_value_length(reply.value.get());
    return XcbProperty {reply->type, reply->format, std::string(data, static_cast<std::size_t>(std::max(length, 0)))};
}

} // namespace skeinwell
