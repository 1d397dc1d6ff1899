#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <xcb/xcb.h>

namespace skeinwell {

// The atoms the desktop layer reads, interned once per connection.
enum class XcbAtom {
    netActiveWindow,
    netClientListStacking,
    netWmPid,
    netWmName,
    utf8String,
    netWmState,
    netWmStateHidden,
    netWmDesktop,
    netCurrentDesktop,
    netWmWindowType,
    // The standard window types, from here to netWmWindowTypeDnd.
    netWmWindowTypeNormal,
    netWmWindowTypeDialog,
    netWmWindowTypeDesktop,
    netWmWindowTypeDock,
    netWmWindowTypeToolbar,
    netWmWindowTypeMenu,
    netWmWindowTypeUtility,
    netWmWindowTypeSplash,
    netWmWindowTypeDropdownMenu,
    netWmWindowTypePopupMenu,
    netWmWindowTypeTooltip,
    netWmWindowTypeNotification,
    netWmWindowTypeCombo,
    netWmWindowTypeDnd,
    gtkApplicationId,
    kdeNetWmDesktopFile,
    netFrameExtents,
    count,
};

struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};

// A reply or the X error code that replaced it (0 with no reply: the
// connection broke). Errors are values here; nothing aborts on them.
template <typename Reply>
struct XcbReply {
    std::unique_ptr<Reply, XcbFree> value;
    std::uint8_t errorCode = 0;

    explicit operator bool() const { return value != nullptr; }
    Reply* operator->() const { return value.get(); }
};

template <typename ReplyFunction, typename Cookie>
auto xcbReply(xcb_connection_t* connection, ReplyFunction function, Cookie cookie)
{
    using Reply = std::remove_pointer_t<decltype(function(connection, cookie, nullptr))>;
    xcb_generic_error_t* error = nullptr;
    XcbReply<Reply> result;
    result.value.reset(function(connection, cookie, &error));
    if (error != nullptr) {
        result.errorCode = error->error_code;
        std::free(error);
    }
    return result;
}

// The error code of a checked request without a reply; 0 when it succeeded.
std::uint8_t xcbRequestError(xcb_connection_t* connection, xcb_void_cookie_t cookie);

// X error codes the desktop layer tells apart.
inline constexpr std::uint8_t xcbBadWindow = XCB_WINDOW;
inline constexpr std::uint8_t xcbBadDrawable = XCB_DRAWABLE;
inline constexpr std::uint8_t xcbBadMatch = XCB_MATCH;

// One client connection to an X server with the screen it was opened for.
// Used by one thread at a time.
class XcbConnection {
public:
    // Opens the display; none when it cannot be reached, with the xcb
    // connection error in `connectionError`.
    static std::unique_ptr<XcbConnection> open(const std::optional<std::string>& displayName, int* connectionError);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    const xcb_screen_t& screen() const { return *m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    // The xcb connection error; 0 while the connection works.
    int error() const { return xcb_connection_has_error(m_connection); }
    xcb_atom_t atom(XcbAtom name) const { return m_atoms[static_cast<std::size_t>(name)]; }

    // Whether the server offers an extension (asked once, at opening).
    bool hasComposite() const { return m_hasComposite; }
    bool hasSharedMemory() const { return m_hasSharedMemory; }
    bool hasScreenSaver() const { return m_hasScreenSaver; }
    bool hasResources() const { return m_hasResources; }
    // Damage tracking with the region requests it reports through.
    bool hasDamage() const { return m_hasDamage; }

    // The visual with this id on the connection's screen; null when unknown.
    const xcb_visualtype_t* visual(xcb_visualid_t id) const;
    // Bits per pixel and scanline padding of ZPixmap images of this depth;
    // none when the server lists no format for it.
    struct PixelFormat {
        int bitsPerPixel = 0;
        int scanlinePad = 0;
    };
    std::optional<PixelFormat> pixelFormat(std::uint8_t depth) const;
    bool imageIsMostSignificantByteFirst() const;

private:
    XcbConnection(xcb_connection_t* connection, xcb_screen_t* screen);
    void internAtoms();
    void queryExtensions();
    bool queryDamage();

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    std::array<xcb_atom_t, static_cast<std::size_t>(XcbAtom::count)> m_atoms {};
    bool m_hasComposite = false;
    bool m_hasSharedMemory = false;
    bool m_hasScreenSaver = false;
    bool m_hasResources = false;
    bool m_hasDamage = false;
};

// A window property as the server holds it.
struct XcbProperty {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;
    std::string bytes;

    // The 32-bit items of a format-32 property.
    std::uint32_t item(std::size_t index) const;
    std::size_t itemCount() const { return format == 32 ? bytes.size() / 4 : 0; }
};

xcb_get_property_cookie_t requestProperty(const XcbConnection& connection, xcb_window_t window, xcb_atom_t property);
// None when the window has no such property or the request failed.
std::optional<XcbProperty> takeProperty(const XcbConnection& connection, xcb_get_property_cookie_t cookie);

} // namespace skeinwell
