#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"

#include <limits>

#include <xcb/screensaver.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Desktop/DesktopSettings.hpp"
#include "SkeinwellRuntime/Desktop/XcbConnection.hpp"
#include "SkeinwellRuntime/Desktop/XcbFrontApplicationMonitor.hpp"
#include "SkeinwellRuntime/Desktop/XcbWindows.hpp"

namespace skeinwell {

namespace {

constexpr const char* xcbDomain = "X11";

[[noreturn]] void throwUnreachableDisplay(int connectionError)
{
    throw CaptureAccessError(xcbDomain, connectionError, false, "Could not connect to the X11 display.");
}

// The screen saver's idle time is asked for before it is needed, so it can
// travel with other requests; none without the extension.
std::optional<xcb_screensaver_query_info_cookie_t> requestIdle(const XcbConnection& connection)
{
    if (!connection.hasScreenSaver())
        return std::nullopt;
    return xcb_screensaver_query_info(connection.get(), connection.root());
}

double takeIdle(const XcbConnection& connection, const std::optional<xcb_screensaver_query_info_cookie_t>& request)
{
    if (!request)
        return std::numeric_limits<double>::infinity();
    const auto info = xcbReply(connection.get(), xcb_screensaver_query_info_reply, *request);
    if (!info)
        return std::numeric_limits<double>::infinity();
    return double(info->ms_since_user_input) / 1000.0;
}

} // namespace

XcbDesktop::XcbDesktop(
    std::optional<std::string> displayName, XcbWindowGrabber::Method grabMethod, ProgramLauncher launcher)
    : m_displayName(std::move(displayName)), m_grabMethod(grabMethod), m_launcher(std::move(launcher))
{
    if (m_launcher)
        m_settingsCommand = DesktopSettings::command(
            DesktopEnvironment::ofThisProcess().currentDesktop.value_or(""), DesktopSettings::isOnPath);
}

XcbDesktop::~XcbDesktop()
{
    m_grabber.reset();
}

XcbConnection* XcbDesktop::connection()
{
    if (m_connection && m_connection->error() == 0)
        return m_connection.get();
    m_grabber.reset();
    m_connection = XcbConnection::open(m_displayName, &m_connectionError);
    if (m_connection)
        m_grabber = std::make_unique<XcbWindowGrabber>(*m_connection, m_grabMethod);
    return m_connection.get();
}

std::optional<FrontApplication> XcbDesktop::frontApplication()
{
    XcbConnection* connection = this->connection();
    if (connection == nullptr)
        return std::nullopt;
    return XcbWindows::frontApplication(*connection);
}

std::vector<DesktopWindow> XcbDesktop::windowList()
{
    XcbConnection* connection = this->connection();
    if (connection == nullptr)
        return {};
    return XcbWindows::windowList(*connection);
}

FrontAndWindows XcbDesktop::frontApplicationAndWindows()
{
    XcbConnection* connection = this->connection();
    if (connection == nullptr)
        return {};
    return XcbWindows::frontApplicationAndWindows(*connection, m_lastRead);
}

std::shared_ptr<const RasterImage> XcbDesktop::grabWindow(std::uint32_t windowNumber)
{
    return grabWindowWithChanges(windowNumber).pixels;
}

WindowGrab XcbDesktop::grabWindowWithChanges(std::uint32_t windowNumber)
{
    if (connection() == nullptr)
        throwUnreachableDisplay(m_connectionError);
    return m_grabber->grab(windowNumber);
}

double XcbDesktop::secondsSinceLastInput()
{
    XcbConnection* connection = this->connection();
    if (connection == nullptr)
        return std::numeric_limits<double>::infinity();
    return takeIdle(*connection, requestIdle(*connection));
}

FrontIdleAndWindows XcbDesktop::frontApplicationIdleAndWindows()
{
    XcbConnection* connection = this->connection();
    if (connection == nullptr)
        return {};
    const auto idle = requestIdle(*connection);
    FrontIdleAndWindows result;
    result.frontAndWindows = XcbWindows::frontApplicationAndWindows(*connection, m_lastRead);
    result.secondsSinceLastInput = takeIdle(*connection, idle);
    return result;
}

void XcbDesktop::openPermissionSettings()
{
    if (m_settingsCommand)
        m_launcher(*m_settingsCommand);
}

void XcbDesktop::verifyAccess()
{
    DesktopEnvironment environment = DesktopEnvironment::ofThisProcess();
    environment.display = m_displayName ? m_displayName : environment.display;
    verifyAccess(environment);
}

void XcbDesktop::verifyAccess(const DesktopEnvironment& environment)
{
    // XWayland would show only the windows of X11 applications, so a Wayland
    // session is refused even though a display opens.
    if (environment.isWayland())
        throw CaptureAccessError(xcbDomain, 0, true, "This is a Wayland session; Tavrin can only read an X11 desktop.");

    int connectionError = 0;
    const auto connection = XcbConnection::open(environment.display, &connectionError);
    if (!connection)
        throwUnreachableDisplay(connectionError);
    xcb_connection_t* c = connection->get();
    const auto pixel = xcbReply(c, xcb_get_image_reply,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), 0, 0, 1, 1, ~0u));
    if (!pixel) {
        if (connection->error() != 0)
            throwUnreachableDisplay(connection->error());
        throw CaptureAccessError(xcbDomain, pixel.errorCode, false, "The X11 display did not let Tavrin read the screen.");
    }
    if (!connection->hasScreenSaver())
        throw CaptureAccessError(
            xcbDomain, 0, false, "The X11 display cannot tell when you last used it (no screen saver extension).");
}

std::unique_ptr<FrontApplicationMonitor> XcbDesktop::monitorFrontApplication(
    MainExecutor& main, ActivationHandler handler)
{
    return std::make_unique<XcbFrontApplicationMonitor>(m_displayName, main, std::move(handler));
}

} // namespace skeinwell
