#pragma once

#include <optional>
#include <vector>

#include "SkeinwellRuntime/Desktop/Desktop.hpp"
#include "SkeinwellRuntime/Desktop/XcbConnection.hpp"

// Reading windows, their owners and their identity from an EWMH window
// manager's properties. Every function pipelines its requests and tolerates
// windows that disappear while it reads them.
namespace skeinwell::XcbWindows {

// The client window named by _NET_ACTIVE_WINDOW; none without a window
// manager that sets it, or when no window is active.
std::optional<xcb_window_t> activeWindow(const XcbConnection& connection);
// The application of `window`; none when its process cannot be told.
std::optional<FrontApplication> applicationOf(const XcbConnection& connection, xcb_window_t window);
std::optional<FrontApplication> frontApplication(const XcbConnection& connection);
// _NET_CLIENT_LIST_STACKING, front to back, restricted to windows on screen.
std::vector<DesktopWindow> windowList(const XcbConnection& connection);
// Both of the above, read in two round trips instead of four.
FrontAndWindows frontApplicationAndWindows(const XcbConnection& connection);
// What the last read of both found: its windows and the active one are
// asked for with the root's properties next time, so a read whose list and
// active window did not change takes one round trip.
struct ListGuess {
    std::vector<xcb_window_t> stacking; // as in the property, bottom to top
    xcb_window_t active = XCB_WINDOW_NONE;
};
// As above, starting from `guess` and leaving what it read there.
FrontAndWindows frontApplicationAndWindows(const XcbConnection& connection, ListGuess& guess);

// Text of a STRING property (ISO 8859-1) as UTF-8.
std::string latin1ToUtf8(std::string_view text);

} // namespace skeinwell::XcbWindows
