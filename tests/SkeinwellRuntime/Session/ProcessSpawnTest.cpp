#include <gtest/gtest.h>

#include <csignal>
#include <string>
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

TEST(ProcessSpawn, AChildStartsWithAnEmptySignalMaskAndTakesItsArgumentsLiterally)
{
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
    const std::optional<pid_t> child = ProcessSpawn::spawn({"cp", "/proc/self/status", copy.string()});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(child);
    ASSERT_EQ(exitStatusOf(*child), 0);

    const std::string status = fixtures::readTextFile(copy);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST(ProcessSpawn, AMissingProgramStartsNothing)
{
    EXPECT_FALSE(ProcessSpawn::spawn({"skeinwell-no-such-program"}));
    EXPECT_FALSE(ProcessSpawn::spawnDetached({"skeinwell-no-such-program"}));
    EXPECT_FALSE(ProcessSpawn::spawn({}));
}

} // namespace
