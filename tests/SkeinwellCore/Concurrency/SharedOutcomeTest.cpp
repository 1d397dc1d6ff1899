#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"

using namespace skeinwell;

namespace {

// Waits on `outcome` from `count` threads and returns what each received:
// the value, or the address of the exception object, as text.
template <class T>
std::vector<std::string> waitFromThreads(const SharedOutcome<T>& outcome, int count, std::latch& started)
{
    std::vector<std::string> seen(static_cast<std::size_t>(count));
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            started.count_down();
            try {
                seen[static_cast<std::size_t>(i)] = outcome.wait();
            } catch (const std::runtime_error& error) {
                seen[static_cast<std::size_t>(i)]
                    = "error at " + std::to_string(reinterpret_cast<std::uintptr_t>(&error));
            }
        });
    threads.clear(); // joins before `seen` leaves
    return seen;
}

struct SharedOutcomeTest : ::testing::TestWithParam<bool> {};

TEST_P(SharedOutcomeTest, WaitersBeforeAndAfterCompletionShareOneResult)
{
    const bool fails = GetParam();
    SharedOutcome<std::string> outcome;
    std::latch started(3);
    std::vector<std::string> early;
    std::jthread earlyWaiters([&] { early = waitFromThreads(outcome, 3, started); });
    started.wait();
    if (fails)
        outcome.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    else
        outcome.complete("done");
    earlyWaiters.join();
    std::latch lateStarted(2);
    const std::vector<std::string> late = waitFromThreads(outcome, 2, lateStarted);

    const std::string first = early.front();
    EXPECT_EQ(first.starts_with("error at "), fails);
    if (!fails) {
        EXPECT_EQ(first, "done");
    }
    for (const auto& seen : early)
        EXPECT_EQ(seen, first); // a failure is the very same exception object
    for (const auto& seen : late)
        EXPECT_EQ(seen, first);
}

INSTANTIATE_TEST_SUITE_P(ValueOrFailure, SharedOutcomeTest, ::testing::Bool());

TEST(SharedOutcomeCompletionTest, CompletesOnlyOnce)
{
    SharedOutcome<int> outcome;
    EXPECT_FALSE(outcome.isComplete());
    EXPECT_THROW(outcome.get(), std::logic_error);
    EXPECT_TRUE(outcome.complete(1));
    EXPECT_FALSE(outcome.complete(2));
    EXPECT_FALSE(outcome.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(outcome.get(), 1);

    SharedOutcome<void> thrown;
    EXPECT_TRUE(thrown.completeWith([] { throw CancellationError(); }));
    EXPECT_THROW(thrown.wait(), CancellationError);
}

TEST(SharedOutcomeCompletionTest, ContinuationsArePostedInRegistrationOrderNeverRunInline)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    SharedOutcome<int> outcome;
    std::vector<std::string> log;
    outcome.then(executor, [&](SharedOutcome<int> done) { log.push_back("first " + std::to_string(done.get())); });
    outcome.then(executor, [&](SharedOutcome<int>) { log.push_back("second"); });
    outcome.complete(4);
    EXPECT_TRUE(log.empty());
    outcome.then(executor, [&](SharedOutcome<int>) { log.push_back("after completion"); });
    EXPECT_TRUE(log.empty());
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first 4", "second", "after completion"}));
}

TEST(SharedOutcomeCompletionTest, AnOutcomeNeverCompletedFreesWhatItsContinuationsHold)
{
    // A job dropped at shutdown never completes its outcome; chained
    // continuations (one outcome's continuation holding the next outcome)
    // must still be freed with the last copy.
    ManualClock clock;
    ManualExecutor executor(clock);
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    {
        SharedOutcome<int> first;
        SharedOutcome<int> second;
        first.then(executor, [second, held](SharedOutcome<int>) mutable { second.complete(*held); });
        second.then(executor, [held](SharedOutcome<int>) {});
        held.reset();
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(executor.runUntilIdle(), 0u);
}

TEST(SharedOutcomeCompletionTest, WaitWithStopTokenEndsWithCancellation)
{
    SharedOutcome<int> outcome;
    bool cancelled = false;
    std::jthread waiter([&](std::stop_token stop) {
        try {
            outcome.wait(stop);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    waiter.request_stop();
    waiter.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(outcome.isComplete());
}

} // namespace
