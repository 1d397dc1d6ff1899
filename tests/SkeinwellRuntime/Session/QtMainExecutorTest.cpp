#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>

#include "SkeinwellCore/Concurrency/RunOnMain.hpp"
#include "SkeinwellRuntime/Session/QtMainExecutor.hpp"

using namespace skeinwell;

namespace {

class QtMainExecutorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "SkeinwellRuntimeTests";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
    }

    // Runs the GUI thread's event loop until a closure quits it.
    void runUntilQuit() { loop.exec(); }
    void quitLater()
    {
        executor.post([this] { loop.quit(); });
    }
    // Runs the event loop past timers due within a few milliseconds, until
    // one 20 ms out quits it: after it none may still be running.
    void runPastShortTimers()
    {
        executor.postAfter(0.02, [this] { loop.quit(); });
        runUntilQuit();
        EXPECT_EQ(executor.runningTimers(), 0u);
    }

    static QCoreApplication* application;
    QtMainExecutor executor;
    QEventLoop loop;
};

QCoreApplication* QtMainExecutorTest::application = nullptr;

TEST_F(QtMainExecutorTest, RunsClosuresFromOtherThreadsOnTheGuiThreadInPostingOrder)
{
    std::vector<int> order;
    bool allOnGuiThread = true;
    std::thread worker([&] {
        EXPECT_FALSE(executor.isCurrent());
        for (int i = 0; i < 50; ++i)
            executor.post([&, i] {
                allOnGuiThread = allOnGuiThread && executor.isCurrent();
                order.push_back(i);
            });
        quitLater();
    });
    runUntilQuit();
    worker.join();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnGuiThread);
    EXPECT_TRUE(executor.isCurrent());
}

TEST_F(QtMainExecutorTest, AcceptsMoveOnlyClosures)
{
    auto value = std::make_unique<int>(7);
    int seen = 0;
    executor.post([&seen, value = std::move(value)] { seen = *value; });
    quitLater();
    runUntilQuit();
    EXPECT_EQ(seen, 7);
}

TEST_F(QtMainExecutorTest, TimersArePreciseAndACancelledOneNeverFires)
{
    int cancelledRuns = 0;
    int repeatingRuns = 0;
    TimerHandle cancelled = executor.postAfter(0.001, [&] { ++cancelledRuns; });
    TimerHandle repeating;
    repeating = executor.postEvery(0.001, [&] {
        if (++repeatingRuns == 3) {
            repeating.cancel(); // a closure may cancel its own timer
            executor.postAfter(0.01, [this] { loop.quit(); });
        }
    });
    ASSERT_EQ(executor.runningTimers(), 2u);
    cancelled.cancel();
    EXPECT_EQ(executor.runningTimers(), 1u);
    runUntilQuit();
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_EQ(repeatingRuns, 3);
}

// Counts the events of one kind that the application delivers to any object.
class EventCounter final : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type m_type;
};

TEST_F(QtMainExecutorTest, AFiredTimerLeavesNoWorkForAnotherPassOfTheEventLoop)
{
    EventCounter deferredDeletions(QEvent::DeferredDelete);
    int runs = 0;
    for (double delay : {0.001, 0.002, 0.003})
        executor.postAfter(delay, [&runs] { ++runs; });
    runPastShortTimers();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(deferredDeletions.count, 0) << "each deletion would wake the GUI thread once more per timer";
}

// A deadline moved at every capture cancels its timer and starts another:
// the cancelled ones must not wake the GUI thread at their due times.
TEST_F(QtMainExecutorTest, ATimerCancelledOnTheGuiThreadEndsWithoutFiring)
{
    EventCounter timerEvents(QEvent::Timer);
    int runs = 0;
    TimerHandle deadline;
    for (int moved = 0; moved < 20; ++moved) {
        deadline.cancel();
        deadline = executor.postAfter(0.001, [&runs] { ++runs; });
    }
    EXPECT_EQ(executor.runningTimers(), 1u);
    runPastShortTimers();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(timerEvents.count, 2) << "the moved deadline's last timer and the one that quits";
}

TEST_F(QtMainExecutorTest, ATimerCancelledOnAWorkerNeverRuns)
{
    int runs = 0;
    TimerHandle cancelled = executor.postAfter(0.001, [&runs] { ++runs; });
    std::thread worker([&] { cancelled.cancel(); });
    worker.join();
    runPastShortTimers();
    EXPECT_EQ(runs, 0);
}

TEST_F(QtMainExecutorTest, TimerRequestedFromAWorkerRunsOnTheGuiThread)
{
    bool onGuiThread = false;
    std::thread worker([&] {
        executor.postAfter(0.001, [&] {
            onGuiThread = executor.isCurrent();
            loop.quit();
        });
    });
    runUntilQuit();
    worker.join();
    EXPECT_TRUE(onGuiThread);
}

TEST_F(QtMainExecutorTest, ClosuresPostedAfterShutdownAreDroppedUnrun)
{
    bool ran = false;
    auto owned = std::make_shared<int>(1);
    executor.post([&ran, owned] { ran = true; });
    executor.shutdown();
    executor.post([&ran, owned] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(owned.use_count(), 1); // both closures were destroyed
}

TEST_F(QtMainExecutorTest, RunOnMainHandsAWorkersCallToTheGuiThread)
{
    int answer = 0;
    bool ranOnGuiThread = false;
    std::thread worker([&] {
        answer = runOnMain(executor, {}, [&] {
            ranOnGuiThread = executor.isCurrent();
            return 42;
        });
        quitLater();
    });
    runUntilQuit();
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(ranOnGuiThread);
}

} // namespace
