#include "tests/Support/XcbTestDisplay.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <xcb/composite.h>

namespace skeinwell::fixtures {

namespace {

template <typename Reply>
using TestReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
TestReply<Reply> testReply(Reply* reply)
{
    return TestReply<Reply>(reply, &std::free);
}

} // namespace

bool xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    return posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0
        && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void nudgePointer() { xdotool({"mousemove_relative", "1", "1"}); }

bool clickAt(ScreenPoint point)
{
    return xdotool({"mousemove", std::to_string(int(point.x)), std::to_string(int(point.y)), "click", "1"});
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

Rgba testPattern(int x, int y)
{
    return {std::uint8_t(x), std::uint8_t(y), std::uint8_t((x * 3 + y * 5) ^ 0x5A), 255};
}

XcbTestDisplay::XcbTestDisplay()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0)
        throw std::runtime_error("the test cannot reach the X server");
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.data;
}

XcbTestDisplay::~XcbTestDisplay()
{
    xcb_disconnect(m_connection);
}

xcb_atom_t XcbTestDisplay::atom(const std::string& name) const
{
    auto reply = testReply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void XcbTestDisplay::setProperty(
    xcb_window_t window, const std::string& name, xcb_atom_t type, int format, const void* data, std::uint32_t length)
{
    xcb_change_property(
        m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, std::uint8_t(format), length, data);
}

xcb_pixmap_t XcbTestDisplay::patternPixmap(int width, int height)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, m_screen->root_depth, pixmap, m_screen->root, std::uint16_t(width),
        std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    // In bands that fit one request.
    const int bandRows = std::max(1, 60000 / width);
    std::vector<std::uint32_t> band;
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        band.resize(std::size_t(width) * std::size_t(rows));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba colour = testPattern(x, top + y);
                band[std::size_t(y) * std::size_t(width) + std::size_t(x)]
                    = std::uint32_t(colour[0]) << 16 | std::uint32_t(colour[1]) << 8 | colour[2];
            }
        }
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width), std::uint16_t(rows),
            0, std::int16_t(top), 0, m_screen->root_depth, std::uint32_t(band.size() * 4),
            reinterpret_cast<const std::uint8_t*>(band.data()));
    }
    xcb_free_gc(m_connection, gc);
    return pixmap;
}

xcb_window_t XcbTestDisplay::createWindow(const TestWindowSpec& spec)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT;
    std::uint32_t values[2] = {spec.colour, spec.overrideRedirect ? 1u : 0u};
    xcb_pixmap_t pixmap = XCB_NONE;
    if (spec.pattern) {
        pixmap = patternPixmap(spec.width, spec.height);
        mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT;
        values[0] = pixmap;
    }
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, std::int16_t(spec.x),
        std::int16_t(spec.y), std::uint16_t(spec.width), std::uint16_t(spec.height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, mask, values);
    if (pixmap != XCB_NONE)
        xcb_free_pixmap(m_connection, pixmap);

    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (spec.wmClass)
        setProperty(window, "WM_CLASS", XCB_ATOM_STRING, 8, spec.wmClass->data(), std::uint32_t(spec.wmClass->size()));
    if (spec.netWmName)
        setProperty(window, "_NET_WM_NAME", utf8, 8, spec.netWmName->data(), std::uint32_t(spec.netWmName->size()));
    if (spec.wmName)
        setProperty(window, "WM_NAME", XCB_ATOM_STRING, 8, spec.wmName->data(), std::uint32_t(spec.wmName->size()));
    if (spec.gtkApplicationID)
        setProperty(window, "_GTK_APPLICATION_ID", utf8, 8, spec.gtkApplicationID->data(),
            std::uint32_t(spec.gtkApplicationID->size()));
    if (spec.kdeDesktopFile)
        setProperty(window, "_KDE_NET_WM_DESKTOP_FILE", utf8, 8, spec.kdeDesktopFile->data(),
            std::uint32_t(spec.kdeDesktopFile->size()));
    if (spec.netWmPid)
        setProperty(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &*spec.netWmPid, 1);
    if (!spec.windowTypes.empty()) {
        std::vector<xcb_atom_t> types;
        for (const std::string& name : spec.windowTypes)
            types.push_back(atom(name));
        setProperty(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, types.data(), std::uint32_t(types.size()));
    }
    if (spec.desktop)
        setProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, 32, &*spec.desktop, 1);
    if (!spec.overrideRedirect)
        pinSize(window, spec.width, spec.height);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);

    const bool ready = spec.overrideRedirect ? waitUntil([&] { return isViewable(window); })
                                             : waitUntil([&] { return isManaged(window); });
    if (!ready)
        throw std::runtime_error("the test window did not appear");
    // A managed window on the current desktop is mapped right after it is
    // listed.
    if (!spec.overrideRedirect && !spec.desktop)
        waitUntil([&] { return isViewable(window); });
    if (!spec.overrideRedirect)
        waitUntil([&] {
            const ScreenRect area = clientArea(window);
            return area.width == spec.width && area.height == spec.height;
        });
    return window;
}

// Without size hints the window manager may give a new window a size of its
// own choosing for a moment (seen once in thirty runs): the tests measure the
// size they asked for, so the hints say it is the only one.
void XcbTestDisplay::pinSize(xcb_window_t window, int width, int height)
{
    constexpr std::uint32_t userSize = 1u << 1, minimumSize = 1u << 4, maximumSize = 1u << 5;
    std::uint32_t hints[18] = {};
    hints[0] = userSize | minimumSize | maximumSize;
    hints[3] = std::uint32_t(width);
    hints[4] = std::uint32_t(height);
    hints[5] = hints[7] = std::uint32_t(width);
    hints[6] = hints[8] = std::uint32_t(height);
    setProperty(window, "WM_NORMAL_HINTS", atom("WM_SIZE_HINTS"), 32, hints, 18);
}

void XcbTestDisplay::destroyWindow(xcb_window_t window)
{
    testReply(xcb_request_check(m_connection, xcb_destroy_window_checked(m_connection, window)));
}

namespace {

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::size_t i = 0;
    for (const std::uint32_t value : data)
        event.data.data32[i++] = value;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

bool XcbTestDisplay::activate(xcb_window_t window)
{
    // A window manager still busy with an earlier focus change (openbox on a
    // loaded machine) may hand the focus back to the window it focused
    // before: the activation counts once it has held for a moment, and is
    // asked for again when it did not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Source 2: a pager, which window managers obey without
        // focus-stealing rules.
        sendToRoot(m_connection, root(), window, atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0});
        if (!waitUntil([&] { return activeWindow() == window; }))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (activeWindow() == window)
            return true;
    }
    return false;
}

bool XcbTestDisplay::iconify(xcb_window_t window)
{
    sendToRoot(m_connection, root(), window, atom("WM_CHANGE_STATE"), {3 /* IconicState */});
    return waitUntil([&] { return !isViewable(window); });
}

std::optional<xcb_window_t> XcbTestDisplay::activeWindow() const
{
    auto reply = testReply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool XcbTestDisplay::isManaged(xcb_window_t window) const
{
    auto reply = testReply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

void XcbTestDisplay::fill(xcb_window_t window, const PixelRect& area, std::uint32_t colour)
{
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, window, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rectangle {std::int16_t(area.x), std::int16_t(area.y), std::uint16_t(area.width),
        std::uint16_t(area.height)};
    xcb_poly_fill_rectangle(m_connection, window, gc, 1, &rectangle);
    xcb_free_gc(m_connection, gc);
    // The server handles one client's requests in order, so once this is
    // answered the rectangle is drawn for every other client too.
    testReply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool XcbTestDisplay::isViewable(xcb_window_t window) const
{
    auto reply = testReply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

ScreenRect XcbTestDisplay::clientArea(xcb_window_t window) const
{
    auto geometry = testReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    auto position = testReply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr));
    if (!geometry || !position)
        return {};
    return {double(position->dst_x), double(position->dst_y), double(geometry->width), double(geometry->height)};
}

xcb_connection_t* XcbTestDisplay::redirectTopLevels()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    auto version = testReply(
        xcb_composite_query_version_reply(connection, xcb_composite_query_version(connection, 0, 4), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    testReply(xcb_request_check(connection,
        xcb_composite_redirect_subwindows_checked(connection, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    return connection;
}

} // namespace skeinwell::fixtures
