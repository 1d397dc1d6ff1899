#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SkeinwellCore/Foundation/UniqueFunction.hpp"

namespace skeinwell {

// A closure posted to an executor or queue. It must not throw: there is no
// caller left to receive the error.
using Closure = UniqueFunction<void()>;

// The shared state between a timer and its handle. The executor runs the
// timer's closure only through runUnlessCancelled(), so once cancel()
// returns the closure is not running and never starts again.
class TimerControl {
public:
    // Runs `closure` unless the timer was cancelled; returns whether it ran.
    bool runUnlessCancelled(Closure& closure);
    // Waits for a run in progress on another thread; a closure that cancels
    // its own timer returns at once. Then runs the executor's release, once.
    void cancel();
    bool isCancelled() const;
    // For the executor: what frees its own timer once the closure can no
    // longer run, so that a cancelled timer costs no wake-up at its due time.
    // Runs on the thread that cancels, with no lock held.
    void setRelease(Closure release);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_cancelled = false;
    std::optional<std::thread::id> m_runningOn;
    Closure m_release;
};

class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<TimerControl> control) : m_control(std::move(control)) {}

    // From any thread: the closure never runs after this returns. Called on
    // another thread while the closure runs, it waits for that run to end,
    // so never call it from a thread the closure itself waits for. A handle
    // that holds no timer does nothing.
    void cancel() const
    {
        if (m_control)
            m_control->cancel();
    }

private:
    std::shared_ptr<TimerControl> m_control;
};

// The GUI thread, as the rest of the system sees it: every value the views
// read lives there, and workers hand results to it by posting closures.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;

    // From any thread; closures run on the GUI thread in posting order. A
    // closure posted after shutdown() is destroyed without running.
    virtual void post(Closure closure) = 0;
    // Runs `closure` once, `seconds` after the call.
    virtual TimerHandle postAfter(double seconds, Closure closure) = 0;
    // Runs `closure` every `seconds`, the first time one interval after the
    // call, until cancelled.
    virtual TimerHandle postEvery(double seconds, Closure closure) = 0;
    virtual bool isCurrent() const = 0;
    // Drops what is queued and everything posted from now on; stops timers.
    virtual void shutdown() = 0;
};

} // namespace skeinwell
