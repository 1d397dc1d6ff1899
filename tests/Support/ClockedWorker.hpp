#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

#include "SkeinwellCore/Concurrency/Clock.hpp"

namespace skeinwell::fixtures {

// Runs `work` on a worker thread while this thread advances `clock` one
// second each time the worker sleeps on it, so waits pass without real
// time. With `stopAfterSleeps` n, the worker's n-th sleep (counting from 0)
// is ended by a stop request on `stop` instead. Returns what `work` threw.
inline std::exception_ptr runAdvancingClock(ManualClock& clock, const std::function<void(std::stop_token)>& work,
    std::stop_source stop = {}, int stopAfterSleeps = -1)
{
    std::exception_ptr failure;
    std::atomic<bool> done = false;
    std::jthread worker([&] {
        try {
            work(stop.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    int sleeps = 0;
    while (!done) {
        if (clock.sleepers() > 0) {
            if (sleeps++ == stopAfterSleeps)
                stop.request_stop();
            else
                clock.advance(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    return failure;
}

} // namespace skeinwell::fixtures
