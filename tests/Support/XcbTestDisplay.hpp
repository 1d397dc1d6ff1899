#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "SkeinwellCore/Observation/ScreenRect.hpp"
#include "SkeinwellCore/Screenshots/RasterImage.hpp"

namespace skeinwell::fixtures {

// Polls `condition` until it holds or `timeout` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs xdotool with these arguments: real input through XTEST, as a user's
// arrives. True when it ran and succeeded.
bool xdotool(std::vector<std::string> arguments);

// Moves the pointer by one pixel with xdotool, so the session counts as in
// use (capture skips a session idle for two minutes).
void nudgePointer();

// Moves the pointer there and clicks the left button.
bool clickAt(ScreenPoint point);

// The colour a test window shows at (x, y) of its client area: different in
// every pixel of a window up to 256 × 256, so an offset or a swapped channel
// shows.
Rgba testPattern(int x, int y);

// A window as a test wants it; every property is left out unless set.
struct TestWindowSpec {
    int width = 320;
    int height = 240;
    // Raw WM_CLASS bytes: "instance\0class\0".
    std::optional<std::string> wmClass;
    std::optional<std::string> netWmName; // UTF8_STRING, bytes as given
    std::optional<std::string> wmName; // STRING (ISO 8859-1), bytes as given
    std::optional<std::string> gtkApplicationID;
    std::optional<std::string> kdeDesktopFile;
    std::optional<std::uint32_t> netWmPid;
    std::vector<std::string> windowTypes; // atom names in the order given, e.g. "_NET_WM_WINDOW_TYPE_DOCK"
    std::optional<std::uint32_t> desktop;
    // Unmanaged, placed at (x, y) exactly.
    bool overrideRedirect = false;
    int x = 0;
    int y = 0;
    // The background shows testPattern(); otherwise `colour`.
    bool pattern = true;
    std::uint32_t colour = 0x00FF00;
};

// A connection of the test's own to the session's X server (DISPLAY), on
// which it makes windows as an application would.
class XcbTestDisplay {
public:
    XcbTestDisplay();
    ~XcbTestDisplay();
    XcbTestDisplay(const XcbTestDisplay&) = delete;
    XcbTestDisplay& operator=(const XcbTestDisplay&) = delete;

    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }
    xcb_atom_t atom(const std::string& name) const;

    // Creates and maps the window; managed windows are waited for until the
    // window manager lists them, the others until they are viewable.
    xcb_window_t createWindow(const TestWindowSpec& spec);
    void destroyWindow(xcb_window_t window);
    // Paints `area` of the window (its own coordinates) in `colour`, as the
    // application would, and returns once the server has drawn it.
    void fill(xcb_window_t window, const PixelRect& area, std::uint32_t colour);
    // Asks the window manager to activate `window` as a pager would, and waits
    // until _NET_ACTIVE_WINDOW names it.
    bool activate(xcb_window_t window);
    // Asks the window manager to iconify `window` and waits until it is not
    // viewable any more.
    bool iconify(xcb_window_t window);
    std::optional<xcb_window_t> activeWindow() const;
    bool isManaged(xcb_window_t window) const;
    bool isViewable(xcb_window_t window) const;
    // The client area on the root window, as this connection reads it.
    ScreenRect clientArea(xcb_window_t window) const;

    // Redirects every child of the root into offscreen pixmaps as a
    // compositor would, until the returned connection is closed.
    static xcb_connection_t* redirectTopLevels();

private:
    void pinSize(xcb_window_t window, int width, int height);
    void setProperty(xcb_window_t window, const std::string& name, xcb_atom_t type, int format, const void* data,
        std::uint32_t length);
    xcb_pixmap_t patternPixmap(int width, int height);

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
};

} // namespace skeinwell::fixtures
