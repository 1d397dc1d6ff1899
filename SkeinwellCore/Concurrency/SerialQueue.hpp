#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"

namespace skeinwell {

// One thread running submitted jobs in submission order: a store's file work
// runs here, so its files are never touched by two threads at once.
class SerialQueue {
public:
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // `name` names the thread (first 15 bytes); `niceness` is its scheduling
    // priority, lowered only; `onAsyncError` receives every exception that
    // escapes an async() job.
    SerialQueue(const std::string& name, int niceness, ErrorHandler onAsyncError);
    // Runs the jobs still queued, then joins the thread; when the last owner
    // is released by a job on the queue's own thread, the thread, which
    // cannot join itself, finishes the queue on its own and is detached.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // True on this queue's thread.
    bool isCurrent() const;
    // True on the thread of any serial queue.
    static bool isAnyCurrent();

    // Runs `job` on the queue and returns its value or rethrows its
    // exception. Inline when already on the queue, so a job may call other
    // operations of the queue's owner without waiting on itself. Never cut
    // short: the job may refer to the caller's stack.
    template <class Job>
    auto sync(Job job) -> std::invoke_result_t<Job&>
    {
        using T = std::invoke_result_t<Job&>;
        if (isCurrent())
            return job();
        struct Call {
            std::mutex mutex;
            std::condition_variable done;
            Result<T> result;
        } call;
        enqueue([&call, &job] {
            Result<T> result;
            result.capture(job);
            std::lock_guard lock(call.mutex);
            call.result = std::move(result);
            // Notified under the lock: the caller's frame holding `call` may
            // end as soon as the lock is released.
            call.done.notify_all();
        });
        std::unique_lock lock(call.mutex);
        call.done.wait(lock, [&] { return call.result.isSet(); });
        return call.result.take();
    }

    // Queues `job` behind everything already queued and returns at once.
    void async(Closure job);
    // The same, returning the job's place: how many jobs the queue had been
    // given, this one included.
    std::uint64_t asyncAt(Closure job);
    // Queues `job` as async() does only when the queue has been given no
    // job since the one at `place`, so it runs right after that one; returns
    // its place, or none when something came between.
    std::optional<std::uint64_t> asyncRightAfter(std::uint64_t place, Closure job);

private:
    struct State;
    Closure reportingErrors(Closure job) const;
    // Returns the job's place.
    std::uint64_t enqueue(Closure job);
    static void runLoop(std::shared_ptr<State> state, std::string name, int niceness);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace skeinwell
