#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QEvent>
#include <QTimer>
#include <QTimerEvent>

#include "SkeinwellRuntime/Session/QtStallMonitor.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using skeinwell::fixtures::readTextFile;

namespace skeinwell {
namespace {

class QtStallMonitorTest : public ::testing::Test {
protected:
    std::unique_ptr<QtStallMonitor> makeMonitor()
    {
        return std::make_unique<QtStallMonitor>(report, [this] { return StallMonitor::Moment{now, cpu}; });
    }

    fixtures::TemporaryFolder folder{"stall-monitor"};
    std::filesystem::path report = folder.path() / "stalls.txt";
    double now = 100;
    double cpu = 7;
};

TEST_F(QtStallMonitorTest, AnOutermostDeliveryIsOnePassNamedByItsEventAndReceiverEvenWhenTheReceiverGoes)
{
    const auto monitor = makeMonitor();
    monitor->startUpEnded();
    auto timer = std::make_unique<QTimer>();
    QObject other;
    QTimerEvent tick(1);
    QEvent update(QEvent::UpdateRequest);

    // Two short deliveries inside one long one: one stall, named by the
    // outer delivery, whose receiver is deleted while it runs.
    monitor->deliveryBegan(timer.get(), tick);
    for (int i = 0; i < 2; ++i) {
        monitor->deliveryBegan(&other, update);
        now += 0.03;
        cpu += 0.01;
        monitor->deliveryEnded();
    }
    timer.reset();
    monitor->deliveryEnded();
    // A delivery within the limit is no stall.
    monitor->deliveryBegan(&other, update);
    now += 0.04;
    monitor->deliveryEnded();

    EXPECT_EQ(monitor->monitor().stallCount(), 1u);
    ASSERT_EQ(monitor->monitor().worst().size(), 1u);
    EXPECT_EQ(monitor->monitor().worst()[0].task, "Timer on QTimer");
    EXPECT_NEAR(monitor->monitor().worst()[0].seconds, 0.06, 1e-9);
    // Of which the thread spent a third working.
    EXPECT_NEAR(monitor->monitor().worst()[0].cpuSeconds, 0.02, 1e-9);
    // Written at the stall, before the monitor goes.
    EXPECT_EQ(readTextFile(report), monitor->monitor().report());
}

TEST_F(QtStallMonitorTest, WorkOutsideTheLoopIsAPassNamedByItsLongestTaskOrElseByItself)
{
    const auto monitor = makeMonitor();
    monitor->workBegan("launch");
    now += 0.5;
    monitor->workEnded();
    // Labelled work inside it, reported to the current monitor, names it.
    monitor->workBegan("launch");
    StallMonitor::current()->taskBegan("load history", now);
    now += 0.3;
    StallMonitor::current()->taskEnded(now);
    monitor->workEnded();

    EXPECT_EQ(monitor->monitor().startUpStallCount(), 2u);
    ASSERT_EQ(monitor->monitor().worst().size(), 2u);
    EXPECT_EQ(monitor->monitor().worst()[0].task, "launch");
    EXPECT_EQ(monitor->monitor().worst()[1].task, "load history");
}

TEST_F(QtStallMonitorTest, IsTheCurrentMonitorWhileItLivesAndLeavesItsReportWhenItGoes)
{
    auto monitor = makeMonitor();
    EXPECT_EQ(StallMonitor::current(), &monitor->monitor());
    QObject receiver;
    QEvent update(QEvent::UpdateRequest);
    monitor->deliveryBegan(&receiver, update);
    now += 0.01;
    monitor->deliveryEnded();
    EXPECT_FALSE(std::filesystem::exists(report)); // no stall, nothing written yet

    monitor.reset();
    EXPECT_EQ(StallMonitor::current(), nullptr);
    EXPECT_EQ(readTextFile(report), "stalls after start-up: 0\nstalls during start-up: 0\n");
}

} // namespace
} // namespace skeinwell
