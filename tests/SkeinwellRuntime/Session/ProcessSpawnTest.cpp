#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "SkeinwellRuntime/Session/ProcessSpawn.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;

namespace {

int exitStatusOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both forms, the PATH search and the exact program path that relaunching
// uses, give the child a clean mask whatever this process blocks.
TEST(ProcessSpawn, AChildStartsWithAnEmptySignalMaskAndTakesItsArgumentsLiterally)
{
    using Spawn = std::optional<pid_t> (*)(const std::vector<std::string>&);
    const struct {
        const char* name;
        Spawn spawn;
        const char* program;
    } cases[] = {
        {"searched on PATH", &ProcessSpawn::spawn, "cp"},
        {"an exact program path", &ProcessSpawn::spawnProgram, "/bin/cp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder folder("skeinwell-spawn");
        // A name a shell would split and run as a second command.
        const std::filesystem::path copy = folder.path() / "status; touch injected";
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        sigset_t previous;
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
        // cp reads its own status, so the copy shows the child's mask.
        const std::optional<pid_t> child = c.spawn({c.program, "/proc/self/status", copy.string()});
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ASSERT_TRUE(child);
        ASSERT_EQ(exitStatusOf(*child), 0);

        const std::string status = fixtures::readTextFile(copy);
        EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "injected"));
        EXPECT_FALSE(std::filesystem::exists("injected"));
    }
    EXPECT_FALSE(ProcessSpawn::spawnProgram({"cp", "/proc/self/status", "/dev/null"})) << "no PATH search";
}

TEST(ProcessSpawn, AMissingProgramStartsNothing)
{
    EXPECT_FALSE(ProcessSpawn::spawn({"skeinwell-no-such-program"}));
    EXPECT_FALSE(ProcessSpawn::spawnDetached({"skeinwell-no-such-program"}));
    EXPECT_FALSE(ProcessSpawn::spawn({}));
}

// How a detached child ended is what tells the owner whether a folder
// opened: only a clean exit counts.
TEST(ProcessSpawn, ADetachedChildReportsWhetherItSucceeded)
{
    const struct {
        std::vector<std::string> arguments;
        bool started;
        bool succeeded;
    } cases[] = {
        {{"true"}, true, true},
        {{"false"}, true, false},
        {{"sh", "-c", "kill -TERM $$"}, true, false},
        {{"skeinwell-no-such-program"}, false, false},
    };
    for (const auto& c : cases) {
        std::promise<bool> ended;
        std::future<bool> result = ended.get_future();
        EXPECT_EQ(ProcessSpawn::spawnDetached(c.arguments, [&ended](bool succeeded) { ended.set_value(succeeded); }),
            c.started)
            << c.arguments[0];
        EXPECT_EQ(result.get(), c.succeeded) << c.arguments.back();
    }
}

} // namespace
