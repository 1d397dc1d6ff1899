#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace skeinwell {

// At quit the worker pool requests stop everywhere and every blocking wait of
// a worker ends with CancellationError. A wait learns about that through the
// shutdown token of the thread it runs on: worker threads carry their pool's
// token, every other thread (the GUI thread, a test) carries none.
std::stop_token currentShutdownToken();

// Binds a shutdown token to the current thread for the scope's lifetime.
class ShutdownScope {
public:
    explicit ShutdownScope(std::stop_token token);
    ~ShutdownScope();
    ShutdownScope(const ShutdownScope&) = delete;
    ShutdownScope& operator=(const ShutdownScope&) = delete;

private:
    std::stop_token m_previous;
};

// Waits until `ready` holds or either token is stopped; returns `ready()`.
// The tokens wake the wait through the condition variable's own mutex, never
// the caller's, so a thread that requests stop while holding the caller's
// mutex cannot deadlock against this wait.
template <class Ready>
bool waitUnlessStopped(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed, Ready ready,
    const std::stop_token& first, const std::stop_token& second = {})
{
    std::stop_source either;
    std::stop_callback forwardFirst(first, [&either] { either.request_stop(); });
    std::stop_callback forwardSecond(second, [&either] { either.request_stop(); });
    return changed.wait(lock, either.get_token(), ready);
}

} // namespace skeinwell
