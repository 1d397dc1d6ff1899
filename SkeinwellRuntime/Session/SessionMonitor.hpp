#pragma once

#include <functional>
#include <memory>

namespace skeinwell {

class MainExecutor;

// What happened to the owner's session: the machine going to sleep and
// waking, the screens blanking and coming back, the session giving way to
// another user's and becoming the active one again.
enum class SessionChange {
    willSleep,
    didWake,
    screensDidSleep,
    screensDidWake,
    sessionDidResignActive,
    sessionDidBecomeActive,
};

// Whether the owner is away after `change`: nothing on screen can be work.
bool leavesSession(SessionChange change);

// Receives each change on the GUI thread.
using SessionChangeHandler = std::function<void(SessionChange)>;

// Watches the session until stopped.
class SessionMonitor {
public:
    virtual ~SessionMonitor() = default;
    // On the GUI thread: no change reaches the handler after this returns,
    // not even one posted before. Stopping twice does nothing.
    virtual void stop() = 0;
};

// Starts a monitor whose changes are posted through the executor.
using SessionMonitorStarter
    = std::function<std::unique_ptr<SessionMonitor>(MainExecutor& main, SessionChangeHandler handler)>;

} // namespace skeinwell
