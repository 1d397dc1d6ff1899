#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

// The GUI thread of a test: closures run only when the test pumps, and
// timers run on a ManualClock's virtual time. The thread that creates the
// executor plays the GUI thread and is the only one that may pump it.
// An exception escaping a closure reaches the pumping test.
class ManualExecutor final : public MainExecutor {
public:
    explicit ManualExecutor(ManualClock& clock);

    void post(Closure closure) override;
    TimerHandle postAfter(double seconds, Closure closure) override;
    TimerHandle postEvery(double seconds, Closure closure) override;
    bool isCurrent() const override;
    void shutdown() override;

    // Runs posted closures, and whatever they post, until none is left.
    // Returns how many ran.
    std::size_t runUntilIdle();
    // Runs the oldest posted closure, if one waits: one pass of a real GUI
    // thread's event loop, which a benchmark times on its own.
    bool runOnePosted();
    // Moves the clock forward by `seconds`, running the timers that fall
    // due on the way in deadline order (equal deadlines in posting order),
    // each batch followed by whatever it posted.
    void advance(double seconds);
    // Pumps, blocking for work posted from other threads, until `outcome`
    // is complete. Throws CancellationError when the executor shuts down first.
    template <class T>
    void runUntil(const SharedOutcome<T>& outcome)
    {
        auto done = std::make_shared<bool>(false);
        outcome.then(*this, [done](SharedOutcome<T>) { *done = true; });
        while (!*done)
            takeNextBlocking()();
    }
    // Blocks until at least one closure waits to run, without running it:
    // how a test knows that a worker has posted.
    void awaitPosted() const;
    // Timers that are neither cancelled nor finished.
    std::size_t activeTimers() const;
    // How many timer firings have run: each one wakes a real GUI thread.
    std::size_t timersRun() const;

private:
    struct Timer {
        std::int64_t deadline; // nanoseconds of the clock's elapsed time
        std::uint64_t sequence;
        std::int64_t interval; // 0 for a single run
        std::shared_ptr<Closure> closure;
        std::shared_ptr<TimerControl> control;
    };

    TimerHandle addTimer(double seconds, std::int64_t interval, Closure closure);
    void requireOwnerThread() const;
    Closure takeNextBlocking();
    std::vector<Timer> takeTimersDueBy(std::int64_t limit);

    ManualClock& m_clock;
    const std::thread::id m_owner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_posted;
    std::deque<Closure> m_queue;
    std::vector<Timer> m_timers;
    std::uint64_t m_nextSequence = 0;
    std::size_t m_timersRun = 0;
    bool m_shutDown = false;
};

} // namespace skeinwell
