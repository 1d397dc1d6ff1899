#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace skeinwell {

ManualExecutor::ManualExecutor(ManualClock& clock) : m_clock(clock), m_owner(std::this_thread::get_id()) {}

void ManualExecutor::post(Closure closure)
{
    std::unique_lock lock(m_mutex);
    if (m_shutDown) {
        lock.unlock(); // the dropped closure is destroyed outside the lock
        return;
    }
    m_queue.push_back(std::move(closure));
    m_posted.notify_all();
}

TimerHandle ManualExecutor::postAfter(double seconds, Closure closure)
{
    return addTimer(seconds, 0, std::move(closure));
}

TimerHandle ManualExecutor::postEvery(double seconds, Closure closure)
{
    if (!(seconds > 0))
        throw std::invalid_argument("a repeating timer needs a positive interval");
    return addTimer(seconds, ManualClock::nanoseconds(seconds), std::move(closure));
}

TimerHandle ManualExecutor::addTimer(double seconds, std::int64_t interval, Closure closure)
{
    auto control = std::make_shared<TimerControl>();
    std::lock_guard lock(m_mutex);
    if (m_shutDown) {
        control->cancel();
        return TimerHandle(control);
    }
    m_timers.push_back({m_clock.elapsedNanoseconds() + ManualClock::nanoseconds(seconds), m_nextSequence++, interval,
        std::make_shared<Closure>(std::move(closure)), control});
    return TimerHandle(control);
}

bool ManualExecutor::isCurrent() const { return std::this_thread::get_id() == m_owner; }

void ManualExecutor::shutdown()
{
    std::deque<Closure> dropped;
    std::vector<Timer> stopped;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        dropped.swap(m_queue);
        stopped.swap(m_timers);
        m_posted.notify_all();
    }
    for (Timer& timer : stopped)
        timer.control->cancel();
}

void ManualExecutor::requireOwnerThread() const
{
    if (!isCurrent())
        throw std::logic_error("a manual executor is pumped only by the thread that created it");
}

bool ManualExecutor::runOnePosted()
{
    requireOwnerThread();
    Closure next;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return false;
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    next();
    return true;
}

std::size_t ManualExecutor::runUntilIdle()
{
    requireOwnerThread();
    std::size_t count = 0;
    while (runOnePosted())
        ++count;
    return count;
}

Closure ManualExecutor::takeNextBlocking()
{
    requireOwnerThread();
    std::unique_lock lock(m_mutex);
    m_posted.wait(lock, [&] { return m_shutDown || !m_queue.empty(); });
    if (m_queue.empty())
        throw CancellationError();
    Closure next = std::move(m_queue.front());
    m_queue.pop_front();
    return next;
}

void ManualExecutor::awaitPosted() const
{
    std::unique_lock lock(m_mutex);
    m_posted.wait(lock, [&] { return m_shutDown || !m_queue.empty(); });
}

std::size_t ManualExecutor::activeTimers() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_timers.begin(), m_timers.end(), [](const Timer& timer) { return !timer.control->isCancelled(); }));
}

std::size_t ManualExecutor::timersRun() const
{
    requireOwnerThread();
    return m_timersRun;
}

// Removes the timers with the earliest deadline, if it is not after `limit`,
// in posting order. Cancelled timers are discarded on the way.
std::vector<ManualExecutor::Timer> ManualExecutor::takeTimersDueBy(std::int64_t limit)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [](const Timer& timer) { return timer.control->isCancelled(); });
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const Timer& timer : m_timers)
        earliest = std::min(earliest, timer.deadline);
    std::vector<Timer> due;
    if (earliest > limit)
        return due;
    auto firstLater = std::stable_partition(
        m_timers.begin(), m_timers.end(), [&](const Timer& timer) { return timer.deadline == earliest; });
    due.assign(std::make_move_iterator(m_timers.begin()), std::make_move_iterator(firstLater));
    m_timers.erase(m_timers.begin(), firstLater);
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.sequence < b.sequence; });
    return due;
}

void ManualExecutor::advance(double seconds)
{
    requireOwnerThread();
    runUntilIdle();
    const std::int64_t target = m_clock.elapsedNanoseconds() + ManualClock::nanoseconds(seconds);
    const auto advanceClockTo = [this](std::int64_t elapsed) {
        const std::int64_t step = elapsed - m_clock.elapsedNanoseconds();
        if (step > 0)
            m_clock.advance(static_cast<double>(step) / 1e9);
    };
    for (;;) {
        std::vector<Timer> due = takeTimersDueBy(target);
        if (due.empty())
            break;
        advanceClockTo(due.front().deadline);
        for (Timer& timer : due) {
            if (timer.control->runUnlessCancelled(*timer.closure))
                ++m_timersRun;
            if (timer.interval > 0) {
                timer.deadline += timer.interval;
                std::lock_guard lock(m_mutex);
                if (!m_shutDown)
                    m_timers.push_back(std::move(timer));
            }
        }
        runUntilIdle();
    }
    advanceClockTo(target);
    runUntilIdle();
}

} // namespace skeinwell
