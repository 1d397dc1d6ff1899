#include "SkeinwellCore/Concurrency/SerialQueue.hpp"

#include <deque>
#include <pthread.h>
#include <stdexcept>

#include "SkeinwellCore/Concurrency/ThreadPriority.hpp"

namespace skeinwell {

struct SerialQueue::State {
    explicit State(ErrorHandler onAsyncError) : onAsyncError(std::move(onAsyncError)) {}

    const ErrorHandler onAsyncError;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Closure> jobs;
    std::uint64_t given = 0;
    bool closing = false;
};

namespace {

thread_local const void* t_currentQueue = nullptr;

} // namespace

SerialQueue::SerialQueue(const std::string& name, int niceness, ErrorHandler onAsyncError)
    : m_state(std::make_shared<State>(std::move(onAsyncError)))
{
    if (!m_state->onAsyncError)
        throw std::invalid_argument("a serial queue needs a handler for errors of its async jobs");
    m_thread = std::thread(&SerialQueue::runLoop, m_state, name, niceness);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
        m_state->changed.notify_all();
    }
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

bool SerialQueue::isCurrent() const { return t_currentQueue == m_state.get(); }

bool SerialQueue::isAnyCurrent() { return t_currentQueue != nullptr; }

void SerialQueue::async(Closure job) { enqueue(reportingErrors(std::move(job))); }

std::uint64_t SerialQueue::asyncAt(Closure job) { return enqueue(reportingErrors(std::move(job))); }

std::optional<std::uint64_t> SerialQueue::asyncRightAfter(std::uint64_t place, Closure job)
{
    Closure queued = reportingErrors(std::move(job));
    std::lock_guard lock(m_state->mutex);
    if (m_state->given != place)
        return std::nullopt;
    m_state->jobs.push_back(std::move(queued));
    m_state->changed.notify_all();
    return ++m_state->given;
}

Closure SerialQueue::reportingErrors(Closure job) const
{
    return [state = m_state, job = std::move(job)]() mutable {
        try {
            job();
        } catch (...) {
            state->onAsyncError(std::current_exception());
        }
    };
}

std::uint64_t SerialQueue::enqueue(Closure job)
{
    std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back(std::move(job));
    m_state->changed.notify_all();
    return ++m_state->given;
}

// Holds the state itself, so the loop can finish the queue after the owner
// was destroyed on this very thread.
void SerialQueue::runLoop(std::shared_ptr<State> state, std::string name, int niceness)
{
    t_currentQueue = state.get();
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    ThreadPriority::lowerTo(niceness);
    for (;;) {
        Closure job;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->closing || !state->jobs.empty(); });
            if (state->jobs.empty())
                break;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
        // Destroying the job may release the queue's last owner, on this
        // thread; that is why it happens here, outside the lock.
        job = nullptr;
    }
    t_currentQueue = nullptr;
}

} // namespace skeinwell
