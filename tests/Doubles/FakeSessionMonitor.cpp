#include "tests/Doubles/FakeSessionMonitor.hpp"

#include <atomic>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"

namespace skeinwell {

struct FakeSession::Monitor {
    MainExecutor& main;
    SessionChangeHandler handler;
    std::atomic<bool> stopped = false;
};

namespace {

class FakeSessionMonitorHandle final : public SessionMonitor {
public:
    explicit FakeSessionMonitorHandle(std::shared_ptr<FakeSession::Monitor> monitor) : m_monitor(std::move(monitor)) {}
    ~FakeSessionMonitorHandle() override { stop(); }
    void stop() override { m_monitor->stopped.store(true); }

private:
    std::shared_ptr<FakeSession::Monitor> m_monitor;
};

} // namespace

SessionMonitorStarter FakeSession::starter()
{
    return [this](MainExecutor& main, SessionChangeHandler handler) -> std::unique_ptr<SessionMonitor> {
        auto monitor = std::make_shared<Monitor>(main, std::move(handler));
        const std::lock_guard lock(m_mutex);
        m_monitors.push_back(monitor);
        return std::make_unique<FakeSessionMonitorHandle>(std::move(monitor));
    };
}

void FakeSession::change(SessionChange change)
{
    std::vector<std::shared_ptr<Monitor>> running;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& weak : m_monitors)
            if (auto monitor = weak.lock(); monitor && !monitor->stopped.load())
                running.push_back(std::move(monitor));
    }
    for (const auto& monitor : running)
        monitor->main.post([monitor, change] {
            if (!monitor->stopped.load())
                monitor->handler(change);
        });
}

int FakeSession::runningMonitors() const
{
    const std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& weak : m_monitors)
        if (auto monitor = weak.lock(); monitor && !monitor->stopped.load())
            ++count;
    return count;
}

} // namespace skeinwell
