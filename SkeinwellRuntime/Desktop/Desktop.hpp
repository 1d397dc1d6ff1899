#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Observation/ScreenRect.hpp"
#include "SkeinwellCore/Screenshots/RasterImage.hpp"

namespace skeinwell {

class MainExecutor;

// The application that owns the active window. Name and application id are
// read from the window's own properties only, so the same window gives the
// same identity on every capture (exclusions, surfaces and fingerprints rely
// on that).
struct FrontApplication {
    std::int32_t processID = 0;
    // The WM_CLASS class, else its instance; none when the window has neither.
    std::optional<std::string> name;
    // The application id (the "bundleID" of the records): _GTK_APPLICATION_ID,
    // else _KDE_NET_WM_DESKTOP_FILE, else the WM_CLASS class.
    std::optional<std::string> bundleID;

    bool operator==(const FrontApplication&) const = default;
};

// One entry of the window list, front to back.
struct DesktopWindow {
    // An ordinary application window: viewable, managed, shown on the current
    // desktop, of the normal or dialog type.
    static constexpr int normalLayer = 0;
    // Docks, panels, menus, splash screens and everything else on screen.
    static constexpr int otherLayer = 1;

    std::uint32_t windowNumber = 0;
    // The process of the client that created the window; none when the
    // desktop cannot tell.
    std::optional<std::int32_t> ownerPID;
    int layer = otherLayer;
    // The client area (without the window manager's decoration) in root
    // pixels.
    ScreenRect frame;
    // Always valid UTF-8; none when the window has no title property.
    std::optional<std::string> title;
    // The client area with the window manager's decoration around it (its
    // title bar and borders), in root pixels; none when the window manager
    // tells no decoration.
    std::optional<ScreenRect> decoratedFrame;

    bool operator==(const DesktopWindow&) const = default;
};

// The process environment that decides whether the screen can be read at
// all; passed explicitly so the check can be tried on any environment.
struct DesktopEnvironment {
    std::optional<std::string> sessionType; // XDG_SESSION_TYPE
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    // The X11 display name; none means the library's default (DISPLAY).
    std::optional<std::string> display;
    std::optional<std::string> currentDesktop; // XDG_CURRENT_DESKTOP

    static DesktopEnvironment ofThisProcess();
    // Whether this is a Wayland session, where only XWayland's windows could
    // be seen.
    bool isWayland() const;
};

// Receives the front application each time another application becomes
// active, on the GUI thread.
using ActivationHandler = std::function<void(const FrontApplication&)>;

// Watches for another application becoming active until stopped.
class FrontApplicationMonitor {
public:
    virtual ~FrontApplicationMonitor() = default;
    // On the GUI thread: no notice reaches the handler after this returns,
    // not even one posted before. Stopping twice does nothing.
    virtual void stop() = 0;
};

struct FrontAndWindows {
    std::optional<FrontApplication> front;
    std::vector<DesktopWindow> windows;
    bool operator==(const FrontAndWindows&) const = default;
};

// One window's grab with what the desktop knows of how its pixels came
// about, so a caller that compared an earlier grab need not compare the
// parts nothing was drawn into.
struct WindowGrab {
    std::shared_ptr<const RasterImage> pixels;
    // Names this grab within the process; 0 when the desktop does not number
    // its grabs.
    std::uint64_t number = 0;
    // An earlier grab whose pixels equal these everywhere outside `redrawn`;
    // 0 when none is known.
    std::uint64_t basis = 0;
    PixelRect redrawn;
};

struct FrontIdleAndWindows {
    FrontAndWindows frontAndWindows;
    double secondsSinceLastInput = std::numeric_limits<double>::infinity();
};

// The desktop as the capture pass and the model see it. One object serves
// one thread; each thread that needs the desktop makes its own.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The application of the active window; none when no window is active or
    // its process cannot be told.
    virtual std::optional<FrontApplication> frontApplication() = 0;
    // The on-screen application windows, front to back; empty when the list
    // cannot be read. Read the same way on every call.
    virtual std::vector<DesktopWindow> windowList() = 0;
    // frontApplication() and windowList() read together, as calling the two
    // one after the other reads them; a desktop that can ask for both at once
    // does, since the capture pass reads them together several times a pass.
    virtual FrontAndWindows frontApplicationAndWindows() { return {frontApplication(), windowList()}; }
    // The pixels of one window's client area at its native size, opaque.
    // None when the window is gone or can no longer be read (a routine skip).
    // Throws CaptureAccessError when the desktop cannot be read at all or the
    // window's pixel format is not one we read. The image is never changed
    // once returned; a desktop that knows the window unchanged since its last
    // grab may return the same image again.
    virtual std::shared_ptr<const RasterImage> grabWindow(std::uint32_t windowNumber) = 0;
    // grabWindow() with the grab's number and what changed since an earlier
    // one; a desktop that cannot tell names no basis.
    virtual WindowGrab grabWindowWithChanges(std::uint32_t windowNumber)
    {
        WindowGrab grab;
        grab.pixels = grabWindow(windowNumber);
        return grab;
    }
    // Seconds since the last keyboard or pointer input; +infinity when
    // unknown, so nothing is captured on a guess.
    virtual double secondsSinceLastInput() = 0;
    // frontApplicationAndWindows() and secondsSinceLastInput() read
    // together; a desktop that can ask for all at once does, since every
    // capture pass starts with them.
    virtual FrontIdleAndWindows frontApplicationIdleAndWindows()
    {
        return {frontApplicationAndWindows(), secondsSinceLastInput()};
    }
    // Throws CaptureAccessError when windows cannot be read on this desktop;
    // declined() tells a refusal the user can only fix by changing session.
    virtual void verifyAccess() = 0;
    // Whether this desktop has settings that openPermissionSettings() can
    // open; the view offers the action only then.
    virtual bool hasPermissionSettings() = 0;
    // Where the user would grant screen access; a desktop without such a
    // setting does nothing.
    virtual void openPermissionSettings() = 0;
    // Calls `handler` through `main` whenever another application becomes
    // active. The monitor stops when it is destroyed.
    virtual std::unique_ptr<FrontApplicationMonitor> monitorFrontApplication(
        MainExecutor& main, ActivationHandler handler)
        = 0;
};

} // namespace skeinwell
