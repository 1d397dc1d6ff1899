#include "tests/Doubles/FakeDesktop.hpp"

#include <atomic>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"

namespace skeinwell {

struct FakeDesktop::Monitor {
    MainExecutor& main;
    ActivationHandler handler;
    std::atomic<bool> stopped = false;
};

namespace {

class FakeFrontApplicationMonitor final : public FrontApplicationMonitor {
public:
    explicit FakeFrontApplicationMonitor(std::shared_ptr<FakeDesktop::Monitor> monitor) : m_monitor(std::move(monitor))
    {
    }
    ~FakeFrontApplicationMonitor() override { stop(); }
    void stop() override { m_monitor->stopped.store(true); }

private:
    std::shared_ptr<FakeDesktop::Monitor> m_monitor;
};

} // namespace

FakeDesktop::FakeDesktop() = default;
FakeDesktop::~FakeDesktop() = default;

void FakeDesktop::setFrontApplication(std::optional<FrontApplication> application)
{
    std::lock_guard lock(m_mutex);
    m_frontApplication = std::move(application);
}

void FakeDesktop::setWindows(std::vector<DesktopWindow> windows)
{
    std::lock_guard lock(m_mutex);
    m_windows = std::move(windows);
}

void FakeDesktop::setWindowImage(std::uint32_t windowNumber, RasterImage image)
{
    std::lock_guard lock(m_mutex);
    m_images.insert_or_assign(windowNumber, std::move(image));
}

void FakeDesktop::removeWindowImage(std::uint32_t windowNumber)
{
    std::lock_guard lock(m_mutex);
    m_images.erase(windowNumber);
}

void FakeDesktop::setGrabError(std::optional<CaptureAccessError> error)
{
    std::lock_guard lock(m_mutex);
    m_grabError = std::move(error);
}

void FakeDesktop::setGrabHook(std::function<void(std::uint32_t)> hook)
{
    std::lock_guard lock(m_mutex);
    m_grabHook = std::move(hook);
}

void FakeDesktop::setSecondsSinceLastInput(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_secondsSinceLastInput = seconds;
    m_idleClock = nullptr;
}

void FakeDesktop::setSecondsSinceLastInput(double seconds, const Clock& clock)
{
    std::lock_guard lock(m_mutex);
    m_secondsSinceLastInput = seconds;
    m_idleClock = &clock;
    m_idleSince = clock.uptime();
}

int FakeDesktop::idleQueryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_idleQueryCount;
}

void FakeDesktop::setAccessError(std::optional<CaptureAccessError> error)
{
    std::lock_guard lock(m_mutex);
    m_accessError = std::move(error);
}

void FakeDesktop::activate(const FrontApplication& application)
{
    std::vector<std::shared_ptr<Monitor>> monitors;
    {
        std::lock_guard lock(m_mutex);
        m_frontApplication = application;
        for (const auto& weak : m_monitors) {
            if (auto monitor = weak.lock(); monitor && !monitor->stopped.load())
                monitors.push_back(std::move(monitor));
        }
    }
    for (const auto& monitor : monitors) {
        monitor->main.post([monitor, application] {
            if (!monitor->stopped.load())
                monitor->handler(application);
        });
    }
}

int FakeDesktop::grabCount() const
{
    std::lock_guard lock(m_mutex);
    return m_grabCount;
}

int FakeDesktop::accessCheckCount() const
{
    std::lock_guard lock(m_mutex);
    return m_accessCheckCount;
}

int FakeDesktop::permissionSettingsOpenCount() const
{
    std::lock_guard lock(m_mutex);
    return m_permissionSettingsOpenCount;
}

std::optional<FrontApplication> FakeDesktop::frontApplication()
{
    std::lock_guard lock(m_mutex);
    return m_frontApplication;
}

std::vector<DesktopWindow> FakeDesktop::windowList()
{
    std::lock_guard lock(m_mutex);
    return m_windows;
}

std::shared_ptr<const RasterImage> FakeDesktop::grabWindow(std::uint32_t windowNumber)
{
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_grabCount;
        hook = m_grabHook;
    }
    // Outside the lock: the hook changes the desktop through the setters.
    if (hook)
        hook(windowNumber);
    std::lock_guard lock(m_mutex);
    if (m_grabError)
        throw *m_grabError;
    const auto image = m_images.find(windowNumber);
    if (image == m_images.end())
        return nullptr;
    return std::make_shared<const RasterImage>(image->second);
}

namespace {

// The bounds of every pixel that differs, found pixel by pixel.
PixelRect boundsOfDifferences(const RasterImage& before, const RasterImage& after)
{
    PixelRect bounds;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                bounds = boundingUnion(bounds, {x, y, 1, 1});
        }
    }
    return bounds;
}

} // namespace

WindowGrab FakeDesktop::grabWindowWithChanges(std::uint32_t windowNumber)
{
    WindowGrab grab = Desktop::grabWindowWithChanges(windowNumber);
    if (!m_numbersGrabs || !grab.pixels)
        return grab;
    std::lock_guard lock(m_mutex);
    grab.number = ++m_lastGrabNumber;
    const auto last = m_lastGrabs.find(windowNumber);
    if (last != m_lastGrabs.end() && last->second.pixels->width() == grab.pixels->width()
        && last->second.pixels->height() == grab.pixels->height()) {
        grab.basis = last->second.number;
        grab.redrawn = boundsOfDifferences(*last->second.pixels, *grab.pixels);
    }
    m_lastGrabs.insert_or_assign(windowNumber, grab);
    return grab;
}

double FakeDesktop::secondsSinceLastInput()
{
    std::lock_guard lock(m_mutex);
    ++m_idleQueryCount;
    return m_secondsSinceLastInput + (m_idleClock ? m_idleClock->uptime() - m_idleSince : 0);
}

void FakeDesktop::verifyAccess()
{
    std::lock_guard lock(m_mutex);
    ++m_accessCheckCount;
    if (m_accessError)
        throw *m_accessError;
}

void FakeDesktop::openPermissionSettings()
{
    std::lock_guard lock(m_mutex);
    ++m_permissionSettingsOpenCount;
}

std::unique_ptr<FrontApplicationMonitor> FakeDesktop::monitorFrontApplication(
    MainExecutor& main, ActivationHandler handler)
{
    auto monitor = std::make_shared<Monitor>(main, std::move(handler));
    std::lock_guard lock(m_mutex);
    m_monitors.push_back(monitor);
    return std::make_unique<FakeFrontApplicationMonitor>(std::move(monitor));
}

} // namespace skeinwell
