#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "SkeinwellRuntime/Session/SessionMonitor.hpp"

namespace skeinwell {

// A session that tests drive: each change is posted to every monitor
// started from it that still runs.
class FakeSession {
public:
    SessionMonitorStarter starter();
    void change(SessionChange change);
    // Monitors started and not yet stopped.
    int runningMonitors() const;

    struct Monitor;

private:
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<Monitor>> m_monitors;
};

} // namespace skeinwell
