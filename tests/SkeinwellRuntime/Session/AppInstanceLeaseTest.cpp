#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Session/AppInstanceLease.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using Failure = AppInstanceLease::Failure;

const char* const invalidRelaunchText
    = "Tavrin couldn’t restart safely. Please quit it, then reopen it from your applications menu.";
const char* const unsafeFilesText
    = "Tavrin couldn’t safely open its local files. Please restart your computer and try again.";

template <typename Call>
std::optional<Failure::Kind> leaseFailureOf(Call call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

mode_t leaseModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A child process that exits at once (reaped) or stays until killed.
class LeasePredecessor {
public:
    explicit LeasePredecessor(bool stays)
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (stays)
                while (true)
                    pause();
            _exit(0);
        }
        if (!stays)
            reap();
    }
    ~LeasePredecessor() { end(); }
    void end()
    {
        if (m_running) {
            kill(m_pid, SIGKILL);
            reap();
        }
    }
    pid_t pid() const { return m_pid; }

private:
    void reap()
    {
        waitpid(m_pid, nullptr, 0);
        m_running = false;
    }
    pid_t m_pid;
    bool m_running = true;
};

class AppInstanceLeaseTest : public ::testing::Test {
protected:
    fixtures::TemporaryFolder folder {"instance-lease"};
    fs::path root = folder / "data" / "Skeinwell";
    ManualClock clock;
};

TEST_F(AppInstanceLeaseTest, TheCommandLineNamesThePredecessor)
{
    const std::string own = std::to_string(getpid());
    const std::string relaunch = AppInstanceLease::relaunchArgument;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::int32_t> predecessor; // none with `refused` false: an ordinary launch
        bool refused;
    };
    const Case cases[] = {
        {{"tavrin", relaunch, "123"}, 123, false},
        {{"tavrin", relaunch, "+123"}, 123, false},
        {{"tavrin", relaunch, "00123"}, 123, false},
        {{"tavrin", relaunch, "2147483647"}, 2147483647, false},
        {{"tavrin", "-platform", "xcb", relaunch, "77", "--verbose"}, 77, false},
        {{"tavrin"}, std::nullopt, false},
        {{"tavrin", relaunch + "=123"}, std::nullopt, false},
        {{"tavrin", relaunch, "123", relaunch, "123"}, std::nullopt, true},
        {{"tavrin", relaunch}, std::nullopt, true},
        {{"tavrin", "123", relaunch}, std::nullopt, true},
        {{"tavrin", relaunch, ""}, std::nullopt, true},
        {{"tavrin", relaunch, "abc"}, std::nullopt, true},
        {{"tavrin", relaunch, "12a"}, std::nullopt, true},
        {{"tavrin", relaunch, " 123"}, std::nullopt, true},
        {{"tavrin", relaunch, "+"}, std::nullopt, true},
        {{"tavrin", relaunch, "0"}, std::nullopt, true},
        {{"tavrin", relaunch, "-5"}, std::nullopt, true},
        {{"tavrin", relaunch, "2147483648"}, std::nullopt, true},
        {{"tavrin", relaunch, "99999999999999999999999"}, std::nullopt, true},
        {{"tavrin", relaunch, own}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += "[" + argument + "]";
        SCOPED_TRACE(line);
        if (c.refused) {
            try {
                AppInstanceLease::predecessor(c.arguments);
                ADD_FAILURE() << "accepted";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.kind(), Failure::Kind::invalidRelaunch);
                EXPECT_STREQ(failure.what(), invalidRelaunchText);
            }
        } else {
            EXPECT_EQ(AppInstanceLease::predecessor(c.arguments), c.predecessor);
        }
    }
}

TEST_F(AppInstanceLeaseTest, TheRelaunchCommandIsReadBackAsItsPredecessor)
{
    const std::vector<std::string> command = AppInstanceLease::relaunchCommand("/opt/tavrin/bin/tavrin", 4242);
    EXPECT_EQ(command, (std::vector<std::string> {"/opt/tavrin/bin/tavrin", "--tavrin-relaunch-after", "4242"}));
    EXPECT_EQ(AppInstanceLease::predecessor(command), 4242);
}

TEST_F(AppInstanceLeaseTest, WaitingTimesAndPredecessorsOutsideTheContractAreRefused)
{
    struct Case {
        double waiting;
        std::optional<std::int32_t> predecessor;
        bool refused;
    };
    const Case cases[] = {
        {0, std::nullopt, false},
        {30, std::nullopt, false},
        {30.5, std::nullopt, true},
        {-1, std::nullopt, true},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, true},
        {std::numeric_limits<double>::infinity(), std::nullopt, true},
        {0, 0, true},
        {0, -5, true},
        {0, static_cast<std::int32_t>(getpid()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.waiting) + " / " + (c.predecessor ? std::to_string(*c.predecessor) : "none"));
        const auto failure = leaseFailureOf([&] {
            EXPECT_TRUE(AppInstanceLease::acquire(root, c.waiting, c.predecessor, clock).has_value());
        });
        EXPECT_EQ(failure, c.refused ? std::optional(Failure::Kind::invalidRelaunch) : std::nullopt);
    }
}

TEST_F(AppInstanceLeaseTest, TakesTheLeaseInAPrivateFolderAndKeepsTheFile)
{
    {
        const auto lease = AppInstanceLease::acquire(root, 0, std::nullopt, clock);
        ASSERT_TRUE(lease.has_value());
        EXPECT_GE(lease->descriptor(), 0);
        EXPECT_EQ(leaseModeOf(folder / "data"), 0700u);
        EXPECT_EQ(leaseModeOf(root), 0700u);
        EXPECT_EQ(leaseModeOf(root / AppInstanceLease::filename), 0600u);
        EXPECT_EQ(fs::file_size(root / AppInstanceLease::filename), 0u);
    }
    EXPECT_TRUE(fs::exists(root / AppInstanceLease::filename));
    EXPECT_TRUE(AppInstanceLease::acquire(root, 0, std::nullopt, clock).has_value());
}

TEST_F(AppInstanceLeaseTest, ASecondAcquireGetsNoneWithoutWaiting)
{
    const auto first = AppInstanceLease::acquire(root, 0, std::nullopt, clock);
    ASSERT_TRUE(first.has_value());
    // A sleep on the manual clock would never end: none must come at once.
    EXPECT_FALSE(AppInstanceLease::acquire(root, 0, std::nullopt, clock).has_value());
    EXPECT_FALSE(AppInstanceLease::acquire(root).has_value());
}

TEST_F(AppInstanceLeaseTest, AHeldLockThatIsReleasedWhileWaitingIsTaken)
{
    std::optional<AppInstanceLease> first = AppInstanceLease::acquire(root, 0, std::nullopt, clock);
    ASSERT_TRUE(first.has_value());
    auto second = std::async(std::launch::async, [&] { return AppInstanceLease::acquire(root, 5, std::nullopt, clock); });
    clock.awaitSleepers(1);
    clock.advance(1);
    clock.awaitSleepers(1);
    first.reset();
    clock.advance(0.02);
    EXPECT_TRUE(second.get().has_value());
}

TEST_F(AppInstanceLeaseTest, APredecessorThatHasExitedGivesTheLeaseAtOnce)
{
    LeasePredecessor predecessor(false);
    EXPECT_TRUE(AppInstanceLease::acquire(root, 15, predecessor.pid(), clock).has_value());
}

TEST_F(AppInstanceLeaseTest, APredecessorStillRunningAtTheDeadlineGivesNone)
{
    LeasePredecessor predecessor(true);
    auto lease = std::async(std::launch::async, [&] { return AppInstanceLease::acquire(root, 15, predecessor.pid(), clock); });
    clock.awaitSleepers(1);
    clock.advance(15);
    EXPECT_FALSE(lease.get().has_value());
    EXPECT_FALSE(fs::exists(root)) << "the folder is made only once the predecessor is gone";
}

TEST_F(AppInstanceLeaseTest, OneDeadlineCoversThePredecessorAndTheLock)
{
    const auto holder = AppInstanceLease::acquire(root, 0, std::nullopt, clock);
    ASSERT_TRUE(holder.has_value());
    LeasePredecessor predecessor(true);
    auto lease = std::async(std::launch::async, [&] { return AppInstanceLease::acquire(root, 15, predecessor.pid(), clock); });
    clock.awaitSleepers(1);
    clock.advance(10);
    clock.awaitSleepers(1);
    predecessor.end();
    clock.advance(0.02); // the predecessor is gone; now the lock is busy
    clock.awaitSleepers(1);
    clock.advance(4.98);
    EXPECT_FALSE(lease.get().has_value());
}

TEST_F(AppInstanceLeaseTest, APredecessorOfAnotherUserCountsAsRunning)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The probe of a root-owned process as nobody answers EPERM.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        try {
            ManualClock childClock;
            _exit(AppInstanceLease::acquire("/nonexistent-lease-root", 0, parent, childClock) ? 1 : 0);
        } catch (const Failure&) {
            _exit(2);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: leased, 2: refused, 3: other error, 10: could not drop";
}

TEST_F(AppInstanceLeaseTest, UnsafeRootsAndLockFilesAreRefused)
{
    fs::create_directories(root);
    const fs::path lockFile = root / AppInstanceLease::filename;

    const fs::path linkedRoot = folder / "linked-root";
    fs::create_directory_symlink(root, linkedRoot);
    EXPECT_EQ(leaseFailureOf([&] { AppInstanceLease::acquire(linkedRoot, 0, std::nullopt, clock); }),
        Failure::Kind::unsafeLocation);

    std::ofstream(root / "elsewhere").put('x');
    fs::create_hard_link(root / "elsewhere", lockFile);
    EXPECT_EQ(leaseFailureOf([&] { AppInstanceLease::acquire(root, 0, std::nullopt, clock); }),
        Failure::Kind::unsafeLocation);
    fs::remove(lockFile);

    for (const fs::path& target : {root / "elsewhere", root / "dangling"}) {
        fs::create_symlink(target, lockFile);
        try {
            AppInstanceLease::acquire(root, 0, std::nullopt, clock);
            ADD_FAILURE() << "a linked lock file was opened";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), Failure::Kind::unavailable);
            EXPECT_STREQ(failure.what(), unsafeFilesText);
        }
        fs::remove(lockFile);
    }
    EXPECT_FALSE(fs::exists(root / "dangling"));

    fs::create_directory(lockFile);
    EXPECT_NE(leaseFailureOf([&] { AppInstanceLease::acquire(root, 0, std::nullopt, clock); }), std::nullopt);
}

TEST_F(AppInstanceLeaseTest, ARootOfAnotherUserIsRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";
    fs::create_directories(root);
    ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    EXPECT_EQ(leaseFailureOf([&] { AppInstanceLease::acquire(root, 0, std::nullopt, clock); }),
        Failure::Kind::unsafeLocation);
}

TEST_F(AppInstanceLeaseTest, ALockFileOpenToOthersIsMadePrivateAgain)
{
    fs::create_directories(root);
    const fs::path lockFile = root / AppInstanceLease::filename;
    std::ofstream {lockFile};
    ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
    EXPECT_TRUE(AppInstanceLease::acquire(root, 0, std::nullopt, clock).has_value());
    EXPECT_EQ(leaseModeOf(lockFile), 0600u);
}

} // namespace
} // namespace skeinwell
