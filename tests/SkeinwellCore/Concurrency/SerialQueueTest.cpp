#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/SerialQueue.hpp"

using namespace skeinwell;

namespace {

struct SerialQueueTest : ::testing::Test {
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::string> asyncErrors;
    SerialQueue queue{"test-queue", 0, [this](std::exception_ptr error) {
                          try {
                              std::rethrow_exception(error);
                          } catch (const std::exception& caught) {
                              std::lock_guard lock(mutex);
                              asyncErrors.emplace_back(caught.what());
                          }
                      }};

    void record(const std::string& entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(entry);
    }
};

TEST_F(SerialQueueTest, SyncReturnsTheValueOrRethrowsOnTheCaller)
{
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent() && SerialQueue::isAnyCurrent(); }));
    EXPECT_FALSE(SerialQueue::isAnyCurrent());
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("unreadable"); }), std::runtime_error);
    EXPECT_EQ(queue.sync([] { return std::make_unique<int>(6); }).operator*(), 6); // move-only values come back
}

TEST_F(SerialQueueTest, SyncInsideAJobRunsInlineInsteadOfWaitingOnItself)
{
    const int value = queue.sync([&] {
        record("outer");
        const int inner = queue.sync([&] {
            record("inner");
            return 2;
        });
        record("outer again");
        return inner + 1;
    });
    EXPECT_EQ(value, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner", "outer again"}));
}

TEST_F(SerialQueueTest, AsyncJobRunsBeforeALaterSyncJobAndItsErrorsGoToTheHandler)
{
    std::latch release(1);
    queue.async([&] {
        release.wait(); // keeps the queue busy while the sync call is made
        record("queued write");
    });
    queue.async([] { throw std::runtime_error("disk full"); });
    std::thread caller([&] { queue.sync([&] { record("sync read"); }); });
    release.count_down();
    caller.join();
    EXPECT_EQ(log, (std::vector<std::string>{"queued write", "sync read"}));
    EXPECT_EQ(asyncErrors, std::vector<std::string>{"disk full"});
}

// A job that relies on what the queue's previous job left may only follow
// it directly: any job in between, a sync one too, turns it away, and a job
// turned away never runs.
TEST_F(SerialQueueTest, AJobQueuedRightAfterAnotherIsTurnedAwayWhenAnythingCameBetween)
{
    std::latch release(1);
    const std::uint64_t first = queue.asyncAt([&] {
        release.wait(); // the places are given when queued, not when run
        record("first");
    });
    const std::optional<std::uint64_t> second = queue.asyncRightAfter(first, [&] { record("second"); });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, first + 1);

    const std::uint64_t between = queue.asyncAt([&] { record("between"); });
    EXPECT_FALSE(queue.asyncRightAfter(*second, [&] { record("turned away"); }));
    release.count_down();
    queue.sync([&] { record("sync between"); });
    EXPECT_FALSE(queue.asyncRightAfter(between, [&] { record("turned away"); }));

    EXPECT_EQ(queue.asyncRightAfter(between + 1, [&] { record("last"); }), between + 2);
    queue.sync([] {});
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "between", "sync between", "last"}));
}

TEST(SerialQueueLifetimeTest, DestructionRunsTheQueuedJobsFirst)
{
    std::vector<int> done;
    {
        SerialQueue queue("drain", 0, [](std::exception_ptr) {});
        for (int i = 0; i < 5; ++i)
            queue.async([&done, i] { done.push_back(i); });
    }
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The queued capture write holds its store: when the store is dropped
// meanwhile, the write releases the last owner on the queue's own thread,
// where the queue cannot join itself.
TEST(SerialQueueLifetimeTest, LastOwnerReleasedOnTheQueuesOwnThread)
{
    // Shared with the queue's thread, which may still be finishing when the
    // test ends.
    struct Signals {
        std::latch release{1};
        std::latch destroyed{1};
        std::latch laterJobRan{1};
        bool destroyedOnQueue = false;
    };
    struct Store {
        explicit Store(std::shared_ptr<Signals> signals) : signals(std::move(signals)) {}
        std::shared_ptr<Signals> signals;
        SerialQueue queue{"store", 0, [](std::exception_ptr) {}};
        ~Store()
        {
            signals->destroyedOnQueue = queue.isCurrent();
            signals->destroyed.count_down();
        }
    };
    auto signals = std::make_shared<Signals>();
    auto store = std::make_shared<Store>(signals);
    store->queue.async([signals, holder = store] { signals->release.wait(); });
    store->queue.async([signals] { signals->laterJobRan.count_down(); });
    store.reset(); // the queued job now holds the only reference
    signals->release.count_down();
    signals->destroyed.wait();
    signals->laterJobRan.wait(); // the queue still finished its work after its owner went
    EXPECT_TRUE(signals->destroyedOnQueue);
}

} // namespace
