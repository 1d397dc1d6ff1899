#pragma once

#include <memory>
#include <mutex>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"

class QObject;
class QThread;

namespace skeinwell {

// The GUI thread of the application: closures are queued invocations on a
// context object that lives on that thread, timers are that object's timers.
// Create it on the GUI thread.
class QtMainExecutor final : public MainExecutor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Closure closure) override;
    TimerHandle postAfter(double seconds, Closure closure) override;
    TimerHandle postEvery(double seconds, Closure closure) override;
    bool isCurrent() const override;
    // Drops the queued closures and stops the timers by deleting the
    // context object; later posts are destroyed unrun.
    void shutdown() override;

    // The GUI-thread object that closures and timers hang off, for Qt APIs
    // that want a context (QFuture::then); null after shutdown.
    QObject* context() const;

    // On the GUI thread: the timers started and not yet ended.
    std::size_t runningTimers() const;

private:
    class Context;

    TimerHandle addTimer(double seconds, bool repeating, Closure closure);

    QThread* const m_thread;
    mutable std::mutex m_mutex;
    Context* m_context; // owned; deleted at shutdown
};

} // namespace skeinwell
