#include <gtest/gtest.h>

#include "SkeinwellCore/Concurrency/StallMonitor.hpp"

namespace skeinwell {
namespace {

// One pass of the loop from `start` lasting `seconds`, running `task` (if
// named) for most of it, and working for half of it.
void pass(StallMonitor& monitor, double start, double seconds, const char* task = nullptr)
{
    monitor.passBegan({start, 10});
    if (task) {
        monitor.taskBegan(task, start);
        monitor.taskEnded(start + seconds * 0.9);
    }
    monitor.passEnded({start + seconds, 10 + seconds / 2});
}

TEST(StallMonitor, CountsPassesOverTheLimitApartForStartUpAndNamesTheLongestTask)
{
    StallMonitor monitor(0.0625, 3);
    pass(monitor, 0, 0.4, "load history");
    // The pass that draws the first frame ends start-up from inside; it was
    // still building the window.
    monitor.passBegan({0.5, 1});
    monitor.startUpEnded();
    monitor.passEnded({0.58, 1.08});
    pass(monitor, 1, 0.0625, "exactly the limit");
    pass(monitor, 2, 0.01, "short");
    // Two tasks in one pass: the longer names it.
    monitor.passBegan({3, 2});
    monitor.taskBegan("record capture", 3);
    monitor.taskEnded(3.02);
    monitor.taskBegan("maintenance", 3.02);
    monitor.taskEnded(3.09);
    // The thread waited for most of it.
    monitor.passEnded({3.1, 2.01});
    monitor.setActivity("paint");
    pass(monitor, 4, 0.07);
    EXPECT_FALSE(monitor.takeNewMilestone());
    monitor.noteMilestone("history loaded", 1797330000.1254);
    EXPECT_TRUE(monitor.takeNewMilestone());
    EXPECT_FALSE(monitor.takeNewMilestone()); // taken once

    EXPECT_EQ(monitor.startUpStallCount(), 2u);
    EXPECT_EQ(monitor.stallCount(), 2u);
    ASSERT_EQ(monitor.worst().size(), 3u); // only the three longest are kept
    EXPECT_EQ(monitor.worst()[0].task, "load history");
    EXPECT_TRUE(monitor.worst()[0].duringStartUp);
    EXPECT_EQ(monitor.worst()[1].task, "maintenance");
    EXPECT_TRUE(monitor.worst()[2].duringStartUp);
    EXPECT_EQ(monitor.report(),
        "stalls after start-up: 2\nstalls during start-up: 2\n400.0 ms  load history  at 0.0 s  cpu 200.0 ms  (start-up)\n"
        "100.0 ms  maintenance  at 3.0 s  cpu 10.0 ms\n80.0 ms  unlabelled  at 0.5 s  cpu 80.0 ms  (start-up)\n"
        "milestone: history loaded at 1797330000.125\n");
}

TEST(StallMonitor, APassWithoutALabelledTaskIsNamedByWhatTheLoopWasDoing)
{
    StallMonitor monitor(0.05);
    monitor.startUpEnded();
    pass(monitor, 0, 0.2);
    monitor.setActivity("paint");
    pass(monitor, 1, 0.2);
    // A pass that ends inside a task (a nested loop) is named by the task.
    monitor.taskBegan("modal dialog", 2);
    pass(monitor, 2, 0.3);
    ASSERT_EQ(monitor.worst().size(), 3u);
    EXPECT_EQ(monitor.worst()[0].task, "modal dialog");
    EXPECT_EQ(monitor.worst()[1].task, "unlabelled");
    EXPECT_EQ(monitor.worst()[2].task, "paint");
}

TEST(StallMonitor, TaskLabelsReportOnlyToTheCurrentMonitor)
{
    StallMonitor monitor(0.0);
    {
        StallMonitor::Task unseen("before the monitor");
    }
    StallMonitor::setCurrent(&monitor);
    monitor.passBegan({});
    {
        StallMonitor::Task task("labelled");
    }
    monitor.passEnded({1, 1});
    StallMonitor::setCurrent(nullptr);
    ASSERT_EQ(monitor.worst().size(), 1u);
    EXPECT_EQ(monitor.worst()[0].task, "labelled");
}

} // namespace
} // namespace skeinwell
