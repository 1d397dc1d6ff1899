#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Concurrency/Shutdown.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

// An actor whose operations wait: its state behind one mutex, waits made
// with the mutex released, and every change announced to all waiters.
// After any wait the state may have changed: callers read it afresh.
template <class State>
class Monitor {
public:
    // Access to the state while the mutex is held. Releasing it, or waiting
    // through it, wakes every waiter to look at the state again.
    class Guard {
    public:
        State& operator*() const { return m_monitor->m_state; }
        State* operator->() const { return &m_monitor->m_state; }

        Guard(Guard&&) noexcept = default;
        ~Guard()
        {
            if (m_lock.owns_lock()) {
                m_lock.unlock();
                m_monitor->m_changed.notify_all();
            }
        }

    private:
        friend class Monitor;
        explicit Guard(Monitor& monitor) : m_monitor(&monitor), m_lock(monitor.m_mutex) {}
        Monitor* m_monitor;
        std::unique_lock<std::mutex> m_lock;
    };

    explicit Monitor(State initial = State()) : m_state(std::move(initial)) {}
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    Guard lock() { return Guard(*this); }

    // Waits until `ready(state)` holds; ends with CancellationError at
    // shutdown, or when `stop` is requested first.
    template <class Ready>
    void wait(Guard& guard, Ready ready, std::stop_token stop = {})
    {
        m_changed.notify_all(); // the caller may have changed the state before waiting
        if (!waitUnlessStopped(
                guard.m_lock, m_changed, [&] { return ready(std::as_const(m_state)); }, stop, currentShutdownToken()))
            throw CancellationError();
    }

    // Waits for `outcome` with the mutex released and returns its value or
    // rethrows its exception; the mutex is held again either way.
    template <class T>
    T await(Guard& guard, const SharedOutcome<T>& outcome)
    {
        guard.m_lock.unlock();
        m_changed.notify_all();
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        } relock{guard.m_lock};
        return outcome.wait();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    State m_state;
};

} // namespace skeinwell
