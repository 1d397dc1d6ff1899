#include "SkeinwellRuntime/Desktop/XcbWindows.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <xcb/res.h>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::XcbWindows {

namespace {

constexpr std::uint32_t onAllDesktops = 0xFFFFFFFF;

// The two ways to learn a window's process, asked together: the X server's
// own record of the client's process (trustworthy), else what the client
// wrote into _NET_WM_PID.
struct OwnerRequest {
    std::optional<xcb_res_query_client_ids_cookie_t> clientIDs;
    xcb_get_property_cookie_t windowPID;
};

OwnerRequest requestOwner(const XcbConnection& connection, xcb_window_t window)
{
    OwnerRequest request {std::nullopt, requestProperty(connection, window, connection.atom(XcbAtom::netWmPid))};
    if (connection.hasResources()) {
        const xcb_res_client_id_spec_t spec {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        request.clientIDs = xcb_res_query_client_ids(connection.get(), 1, &spec);
    }
    return request;
}

std::optional<std::int32_t> validProcessID(std::uint32_t value)
{
    if (value == 0 || value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> takeOwner(const XcbConnection& connection, const OwnerRequest& request)
{
    std::optional<std::int32_t> pid;
    if (request.clientIDs) {
        const auto reply = xcbReply(connection.get(), xcb_res_query_client_ids_reply, *request.clientIDs);
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.value.get()); ids.rem > 0 && !pid;
                 xcb_res_client_id_value_next(&ids)) {
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 && ids.data->length == 4)
                    pid = validProcessID(*xcb_res_client_id_value_value(ids.data));
            }
        }
    }
    const auto property = takeProperty(connection, request.windowPID);
    if (!pid && property && property->itemCount() > 0)
        pid = validProcessID(property->item(0));
    return pid;
}

std::optional<std::string> nonEmptyText(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

// A text property as UTF-8: STRING is ISO 8859-1 by definition, every other
// encoding is taken as UTF-8 and repaired.
std::optional<std::string> textOf(const std::optional<XcbProperty>& property)
{
    if (!property || property->format != 8)
        return std::nullopt;
    if (property->type == XCB_ATOM_STRING)
        return latin1ToUtf8(property->bytes);
    return Text::repairUtf8(property->bytes);
}

struct WindowClass {
    std::optional<std::string> instance;
    std::optional<std::string> className;
};

WindowClass windowClassOf(const std::optional<XcbProperty>& property)
{
    const auto text = textOf(property);
    if (!text)
        return {};
    // "instance\0class\0"
    const std::string_view value(*text);
    const std::size_t end = value.find('\0');
    WindowClass result;
    result.instance = nonEmptyText(std::string(value.substr(0, end)));
    if (end != std::string_view::npos) {
        const std::string_view rest = value.substr(end + 1);
        result.className = nonEmptyText(std::string(rest.substr(0, rest.find('\0'))));
    }
    return result;
}

} // namespace

std::string latin1ToUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

namespace {

std::optional<xcb_window_t> activeWindowIn(const std::optional<XcbProperty>& property)
{
    if (!property || property->itemCount() == 0 || property->item(0) == XCB_WINDOW_NONE)
        return std::nullopt;
    return property->item(0);
}

xcb_get_property_cookie_t requestActiveWindow(const XcbConnection& connection)
{
    return requestProperty(connection, connection.root(), connection.atom(XcbAtom::netActiveWindow));
}

struct ApplicationRequest {
    OwnerRequest owner;
    xcb_get_property_cookie_t windowClass;
    xcb_get_property_cookie_t gtkID;
    xcb_get_property_cookie_t kdeID;
};

ApplicationRequest requestApplication(const XcbConnection& connection, xcb_window_t window)
{
    return ApplicationRequest{requestOwner(connection, window),
        requestProperty(connection, window, XCB_ATOM_WM_CLASS),
        requestProperty(connection, window, connection.atom(XcbAtom::gtkApplicationId)),
        requestProperty(connection, window, connection.atom(XcbAtom::kdeNetWmDesktopFile))};
}

// Takes every reply of the request (xcb keeps replies nobody takes).
std::optional<FrontApplication> takeApplication(const XcbConnection& connection, const ApplicationRequest& request)
{
    const auto pid = takeOwner(connection, request.owner);
    const WindowClass windowClass = windowClassOf(takeProperty(connection, request.windowClass));
    auto gtkID = textOf(takeProperty(connection, request.gtkID));
    auto kdeID = textOf(takeProperty(connection, request.kdeID));
    if (!pid)
        return std::nullopt;

    FrontApplication application;
    application.processID = *pid;
    application.name = windowClass.className ? windowClass.className : windowClass.instance;
    if (gtkID && !gtkID->empty())
        application.bundleID = std::move(gtkID);
    else if (kdeID && !kdeID->empty())
        application.bundleID = std::move(kdeID);
    else
        application.bundleID = windowClass.className;
    return application;
}

} // namespace

std::optional<xcb_window_t> activeWindow(const XcbConnection& connection)
{
    return activeWindowIn(takeProperty(connection, requestActiveWindow(connection)));
}

std::optional<FrontApplication> applicationOf(const XcbConnection& connection, xcb_window_t window)
{
    return takeApplication(connection, requestApplication(connection, window));
}

std::optional<FrontApplication> frontApplication(const XcbConnection& connection)
{
    const auto window = activeWindow(connection);
    if (!window)
        return std::nullopt;
    return applicationOf(connection, *window);
}

namespace {

struct WindowRequests {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    OwnerRequest owner;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t frameExtents;
};

WindowRequests requestWindow(const XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    return WindowRequests {
        window,
        xcb_get_window_attributes(c, window),
        xcb_get_geometry(c, window),
        xcb_translate_coordinates(c, window, connection.root(), 0, 0),
        requestOwner(connection, window),
        requestProperty(connection, window, connection.atom(XcbAtom::netWmState)),
        requestProperty(connection, window, connection.atom(XcbAtom::netWmDesktop)),
        requestProperty(connection, window, connection.atom(XcbAtom::netWmWindowType)),
        requestProperty(connection, window, connection.atom(XcbAtom::netWmName)),
        requestProperty(connection, window, XCB_ATOM_WM_NAME),
        requestProperty(connection, window, connection.atom(XcbAtom::netFrameExtents)),
    };
}

bool propertyHolds(const std::optional<XcbProperty>& property, xcb_atom_t value)
{
    if (!property)
        return false;
    for (std::size_t i = 0; i < property->itemCount(); ++i) {
        if (property->item(i) == value)
            return true;
    }
    return false;
}

// The first entry of a window's type list that is a standard type; none when
// no entry is. Clients list types in order of preference and may put one of
// their own first (a frameless Qt window lists _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
// before _NET_WM_WINDOW_TYPE_NORMAL), so a reader takes the first it knows.
std::optional<xcb_atom_t> standardWindowType(const XcbConnection& connection, const std::optional<XcbProperty>& types)
{
    if (!types)
        return std::nullopt;
    constexpr auto first = static_cast<int>(XcbAtom::netWmWindowTypeNormal);
    constexpr auto last = static_cast<int>(XcbAtom::netWmWindowTypeDnd);
    for (std::size_t i = 0; i < types->itemCount(); ++i) {
        const xcb_atom_t type = types->item(i);
        for (int known = first; known <= last && type != XCB_ATOM_NONE; ++known) {
            if (type == connection.atom(static_cast<XcbAtom>(known)))
                return type;
        }
    }
    return std::nullopt;
}

// The client frame grown by the window manager's _NET_FRAME_EXTENTS (left,
// right, top, bottom); none without four sizes or with no decoration at all.
std::optional<ScreenRect> decoratedFrame(const ScreenRect& client, const std::optional<XcbProperty>& extents)
{
    constexpr std::uint32_t largestExtent = 4096;
    if (!extents || extents->itemCount() != 4)
        return std::nullopt;
    const std::uint32_t left = extents->item(0);
    const std::uint32_t right = extents->item(1);
    const std::uint32_t top = extents->item(2);
    const std::uint32_t bottom = extents->item(3);
    if (left + right + top + bottom == 0 || std::max({left, right, top, bottom}) > largestExtent)
        return std::nullopt;
    return ScreenRect{client.x - left, client.y - top, client.width + left + right, client.height + top + bottom};
}

// Takes every reply of one window (xcb keeps replies nobody takes); none when
// the window is gone, not on screen or a desktop element.
std::optional<DesktopWindow> takeWindow(
    const XcbConnection& connection, const WindowRequests& requests, std::uint32_t currentDesktop)
{
    xcb_connection_t* c = connection.get();
    const auto attributes = xcbReply(c, xcb_get_window_attributes_reply, requests.attributes);
    const auto geometry = xcbReply(c, xcb_get_geometry_reply, requests.geometry);
    const auto position = xcbReply(c, xcb_translate_coordinates_reply, requests.position);
    const auto owner = takeOwner(connection, requests.owner);
    const auto state = takeProperty(connection, requests.state);
    const auto desktop = takeProperty(connection, requests.desktop);
    const auto type = takeProperty(connection, requests.type);
    const auto netName = takeProperty(connection, requests.netName);
    const auto name = takeProperty(connection, requests.name);
    const auto frameExtents = takeProperty(connection, requests.frameExtents);

    if (!attributes || !geometry || !position)
        return std::nullopt;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE
        || propertyHolds(state, connection.atom(XcbAtom::netWmStateHidden)))
        return std::nullopt;
    if (desktop && desktop->itemCount() > 0 && desktop->item(0) != onAllDesktops && currentDesktop != onAllDesktops
        && desktop->item(0) != currentDesktop)
        return std::nullopt;
    const std::optional<xcb_atom_t> windowType = standardWindowType(connection, type);
    if (windowType == connection.atom(XcbAtom::netWmWindowTypeDesktop))
        return std::nullopt;

    DesktopWindow entry;
    entry.windowNumber = requests.window;
    entry.ownerPID = owner;
    const bool ordinaryType = !windowType || *windowType == connection.atom(XcbAtom::netWmWindowTypeNormal)
        || *windowType == connection.atom(XcbAtom::netWmWindowTypeDialog);
    entry.layer = ordinaryType && attributes->override_redirect == 0 ? DesktopWindow::normalLayer
                                                                      : DesktopWindow::otherLayer;
    entry.frame = ScreenRect {double(position->dst_x), double(position->dst_y), double(geometry->width),
        double(geometry->height)};
    if (netName && netName->type == connection.atom(XcbAtom::utf8String))
        entry.title = textOf(netName);
    else
        entry.title = textOf(name);
    entry.decoratedFrame = decoratedFrame(entry.frame, frameExtents);
    return entry;
}

} // namespace

namespace {

// The root window's properties a list is read from.
struct ListRequest {
    xcb_get_property_cookie_t stacking;
    xcb_get_property_cookie_t desktop;
};

ListRequest requestList(const XcbConnection& connection)
{
    return ListRequest{
        requestProperty(connection, connection.root(), connection.atom(XcbAtom::netClientListStacking)),
        requestProperty(connection, connection.root(), connection.atom(XcbAtom::netCurrentDesktop))};
}

// The root's answers: the stacking list (none when unreadable) and the
// desktop shown.
struct ListedRoot {
    std::optional<std::vector<xcb_window_t>> stacking;
    std::uint32_t currentDesktop = onAllDesktops;
};

ListedRoot takeList(const XcbConnection& connection, const ListRequest& request)
{
    const auto stacking = takeProperty(connection, request.stacking);
    const auto desktop = takeProperty(connection, request.desktop);
    ListedRoot root;
    if (!stacking)
        return root;
    // Without a current desktop every window counts as shown on it.
    if (desktop && desktop->itemCount() > 0)
        root.currentDesktop = desktop->item(0);
    root.stacking.emplace();
    root.stacking->reserve(stacking->itemCount());
    for (std::size_t i = 0; i < stacking->itemCount(); ++i)
        root.stacking->push_back(stacking->item(i));
    return root;
}

// Every window of a stacking list, asked for at once.
std::vector<WindowRequests> requestWindows(const XcbConnection& connection, const std::vector<xcb_window_t>& stacking)
{
    std::vector<WindowRequests> requests;
    requests.reserve(stacking.size());
    // Bottom to top in the property; the list is front to back.
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window)
        requests.push_back(requestWindow(connection, *window));
    return requests;
}

std::vector<DesktopWindow> takeWindows(
    const XcbConnection& connection, const std::vector<WindowRequests>& requests, std::uint32_t currentDesktop)
{
    std::vector<DesktopWindow> windows;
    for (const WindowRequests& request : requests) {
        if (auto entry = takeWindow(connection, request, currentDesktop))
            windows.push_back(std::move(*entry));
    }
    return windows;
}

} // namespace

std::vector<DesktopWindow> windowList(const XcbConnection& connection)
{
    const ListedRoot root = takeList(connection, requestList(connection));
    if (!root.stacking)
        return {};
    return takeWindows(connection, requestWindows(connection, *root.stacking), root.currentDesktop);
}

FrontAndWindows frontApplicationAndWindows(const XcbConnection& connection)
{
    ListGuess unknown;
    return frontApplicationAndWindows(connection, unknown);
}

FrontAndWindows frontApplicationAndWindows(const XcbConnection& connection, ListGuess& guess)
{
    // One round trip while the guess holds: the root's properties, the
    // guessed active window's application and every guessed window's
    // requests together. What the root's answers refute is asked again in a
    // second round trip, as current as the root's answers.
    const auto activeCookie = requestActiveWindow(connection);
    const ListRequest list = requestList(connection);
    std::optional<ApplicationRequest> guessedApplication;
    if (guess.active != XCB_WINDOW_NONE)
        guessedApplication = requestApplication(connection, guess.active);
    std::vector<WindowRequests> windows = requestWindows(connection, guess.stacking);
    const auto active = activeWindowIn(takeProperty(connection, activeCookie));
    ListedRoot root = takeList(connection, list);

    FrontAndWindows result;
    // Taken whether used or not (xcb keeps replies nobody takes).
    if (guessedApplication) {
        auto application = takeApplication(connection, *guessedApplication);
        if (active == guess.active)
            result.front = std::move(application);
    }
    const bool applicationGuessed = guessedApplication && active == guess.active;
    const bool windowsGuessed = root.stacking == guess.stacking;
    if (!windowsGuessed) {
        takeWindows(connection, windows, root.currentDesktop);
        windows = requestWindows(connection, root.stacking.value_or(std::vector<xcb_window_t> {}));
    }
    std::optional<ApplicationRequest> application;
    if (active && !applicationGuessed)
        application = requestApplication(connection, *active);
    if (application)
        result.front = takeApplication(connection, *application);
    result.windows = takeWindows(connection, windows, root.currentDesktop);
    guess.active = active.value_or(XCB_WINDOW_NONE);
    guess.stacking = std::move(root.stacking).value_or(std::vector<xcb_window_t> {});
    return result;
}

} // namespace skeinwell::XcbWindows
