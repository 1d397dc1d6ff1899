#pragma once

#include <atomic>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Desktop/Desktop.hpp"

namespace skeinwell {

// A desktop that tests script: what it answers is set beforehand, and
// activations are raised on demand. Safe to share between the test's thread
// and a worker.
class FakeDesktop final : public Desktop {
public:
    FakeDesktop();
    ~FakeDesktop() override;

    void setFrontApplication(std::optional<FrontApplication> application);
    void setWindows(std::vector<DesktopWindow> windows);
    // What a grab of `windowNumber` gives; a window without an image is gone.
    void setWindowImage(std::uint32_t windowNumber, RasterImage image);
    void removeWindowImage(std::uint32_t windowNumber);
    // Thrown by every grab while set.
    void setGrabError(std::optional<CaptureAccessError> error);
    // Runs inside each grab before it answers, to change the desktop under
    // a capture in progress.
    void setGrabHook(std::function<void(std::uint32_t windowNumber)> hook);
    // Grabs with changes are numbered, each naming the last grab of the same
    // window as its basis with the bounds of every pixel that differs as
    // redrawn, as a desktop that reads only what was drawn reports them.
    void numberGrabs() { m_numbersGrabs = true; }
    void setSecondsSinceLastInput(double seconds);
    // Idle time that grows with `clock`'s uptime from `seconds`, as a
    // display's does until the next input.
    void setSecondsSinceLastInput(double seconds, const Clock& clock);
    // How often the idle time was asked for.
    int idleQueryCount() const;
    // Whether the desktop has settings to open (it has, unless told).
    void setHasPermissionSettings(bool has) { m_hasPermissionSettings = has; }
    // Thrown by verifyAccess() while set.
    void setAccessError(std::optional<CaptureAccessError> error);

    // Makes `application` the front application and posts it to every running
    // monitor, whatever was in front before.
    void activate(const FrontApplication& application);

    int grabCount() const;
    int permissionSettingsOpenCount() const;
    int accessCheckCount() const;

    std::optional<FrontApplication> frontApplication() override;
    std::vector<DesktopWindow> windowList() override;
    std::shared_ptr<const RasterImage> grabWindow(std::uint32_t windowNumber) override;
    WindowGrab grabWindowWithChanges(std::uint32_t windowNumber) override;
    double secondsSinceLastInput() override;
    void verifyAccess() override;
    bool hasPermissionSettings() override { return m_hasPermissionSettings; }
    void openPermissionSettings() override;
    std::unique_ptr<FrontApplicationMonitor> monitorFrontApplication(
        MainExecutor& main, ActivationHandler handler) override;

    struct Monitor;

private:
    mutable std::mutex m_mutex;
    std::optional<FrontApplication> m_frontApplication;
    std::vector<DesktopWindow> m_windows;
    std::map<std::uint32_t, RasterImage> m_images;
    std::optional<CaptureAccessError> m_grabError;
    std::function<void(std::uint32_t)> m_grabHook;
    double m_secondsSinceLastInput = 0;
    const Clock* m_idleClock = nullptr;
    double m_idleSince = 0;
    int m_idleQueryCount = 0;
    std::optional<CaptureAccessError> m_accessError;
    int m_grabCount = 0;
    std::atomic<bool> m_numbersGrabs = false;
    std::uint64_t m_lastGrabNumber = 0;
    // Each window's last numbered grab.
    std::map<std::uint32_t, WindowGrab> m_lastGrabs;
    int m_permissionSettingsOpenCount = 0;
    std::atomic<bool> m_hasPermissionSettings = true;
    int m_accessCheckCount = 0;
    std::vector<std::weak_ptr<Monitor>> m_monitors;
};

} // namespace skeinwell
