#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/SerialQueue.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Concurrency/Shutdown.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

namespace detail {

// One call handed from a worker to the GUI thread. It is withdrawn when the
// worker stops waiting before the call started, or when the executor drops
// it; once started it always runs to the end and the worker waits for it,
// since `work` may refer to the worker's stack.
template <class T>
class MainCall {
public:
    bool tryStart()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::waiting)
            return false;
        m_phase = Phase::running;
        return true;
    }
    void finish(Result<T> result)
    {
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
        m_phase = Phase::finished;
        m_changed.notify_all();
    }
    void withdraw()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::waiting)
            m_phase = Phase::withdrawn;
        m_changed.notify_all();
    }
    T await(const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        const auto settled = [&] { return m_phase == Phase::finished || m_phase == Phase::withdrawn; };
        if (!waitUnlessStopped(lock, m_changed, settled, stop, currentShutdownToken())) {
            if (m_phase == Phase::waiting)
                m_phase = Phase::withdrawn;
            else
                m_changed.wait(lock, settled);
        }
        if (m_phase == Phase::withdrawn)
            throw CancellationError();
        return m_result.take();
    }

private:
    enum class Phase { waiting, running, finished, withdrawn };
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Phase m_phase = Phase::waiting;
    Result<T> m_result;
};

// Withdraws the call when the posted closure is destroyed without having run
// (the executor shut down).
template <class T>
struct WithdrawUnlessRun {
    std::shared_ptr<MainCall<T>> call;
    WithdrawUnlessRun(std::shared_ptr<MainCall<T>> call) : call(std::move(call)) {}
    WithdrawUnlessRun(WithdrawUnlessRun&&) noexcept = default;
    ~WithdrawUnlessRun()
    {
        if (call)
            call->withdraw();
    }
};

} // namespace detail

// From a worker: runs `work` on the GUI thread and returns its value or
// rethrows its exception. A stop request or shutdown before `work` started
// withdraws it for good and throws CancellationError; once started it runs
// to the end. On the GUI thread `work` runs inline. From a serial queue it is
// a logic error: the GUI thread may be blocked on that very queue.
template <class Work>
auto runOnMain(MainExecutor& executor, std::stop_token stop, Work work) -> std::invoke_result_t<Work&>
{
    using T = std::invoke_result_t<Work&>;
    if (executor.isCurrent())
        return work();
    if (SerialQueue::isAnyCurrent())
        throw std::logic_error("runOnMain called from a serial queue, which the GUI thread may be waiting on");
    auto call = std::make_shared<detail::MainCall<T>>();
    executor.post([guard = detail::WithdrawUnlessRun<T>(call), work = std::move(work)]() mutable {
        if (!guard.call->tryStart())
            return;
        Result<T> result;
        result.capture(work);
        guard.call->finish(std::move(result));
    });
    return call->await(stop);
}

} // namespace skeinwell
