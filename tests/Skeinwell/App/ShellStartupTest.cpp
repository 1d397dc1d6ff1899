#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "Skeinwell/App/ShellLifecycle.hpp"
#include "Skeinwell/App/SkeinwellApp.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

// The start's lease, alert and activation, standing in for the desktop:
// the lease answers as scripted and every call is recorded.
class StartupScript {
public:
    enum class Lease { taken, heldElsewhere, unsafeFolder, folderFails };

    explicit StartupScript(Lease lease) : m_lease(lease) {}

    SkeinwellApp::StartupServices services()
    {
        return SkeinwellApp::StartupServices{
            [this] {
                if (m_lease == Lease::folderFails)
                    throw FileError(std::make_error_code(std::errc::permission_denied), m_folder.path(), "create");
                return m_folder.path();
            },
            [this](const std::filesystem::path& directory, double waitingUpTo, std::optional<std::int32_t> predecessor) {
                waits.push_back(waitingUpTo);
                predecessors.push_back(predecessor);
                if (m_lease == Lease::unsafeFolder)
                    throw AppInstanceLease::Failure(AppInstanceLease::Failure::Kind::unsafeLocation);
                if (m_lease == Lease::heldElsewhere)
                    return std::optional<AppInstanceLease>();
                return AppInstanceLease::acquire(directory);
            },
            [this](const std::string& message) { alerts.push_back(message); },
            [this](const std::filesystem::path& directory) { activations.push_back(directory); },
        };
    }

    const std::filesystem::path& folder() const { return m_folder.path(); }

    std::vector<double> waits;
    std::vector<std::optional<std::int32_t>> predecessors;
    std::vector<std::string> alerts;
    std::vector<std::filesystem::path> activations;

private:
    Lease m_lease;
    fixtures::TemporaryFolder m_folder{"skeinwell-shell-start"};
};

const std::vector<std::string> ordinaryStart{"tavrin"};
const std::vector<std::string> relaunchStart{"tavrin", AppInstanceLease::relaunchArgument, "1"};

std::string failureText(AppInstanceLease::Failure::Kind kind) { return AppInstanceLease::Failure(kind).what(); }

TEST(ShellStartupTest, TheFirstCopyTakesTheLeaseWithoutWaitingARelaunchWaits)
{
    StartupScript first(StartupScript::Lease::taken);
    const auto held = SkeinwellApp::takeLease(ordinaryStart, first.services());
    ASSERT_TRUE(std::holds_alternative<SkeinwellApp::HeldLease>(held));
    EXPECT_EQ(std::get<SkeinwellApp::HeldLease>(held).directory, first.folder());
    EXPECT_EQ(first.waits, std::vector<double>{0});
    EXPECT_TRUE(first.alerts.empty());
    EXPECT_TRUE(first.activations.empty());

    StartupScript relaunched(StartupScript::Lease::taken);
    EXPECT_TRUE(
        std::holds_alternative<SkeinwellApp::HeldLease>(SkeinwellApp::takeLease(relaunchStart, relaunched.services())));
    EXPECT_EQ(relaunched.waits, std::vector<double>{15});
    EXPECT_EQ(relaunched.predecessors, std::vector<std::optional<std::int32_t>>{1});
}

// The lease is taken before the Qt application exists, so a refusal says
// nothing until it is answered, once the application is there.
TEST(ShellStartupTest, EveryWayTheLeaseIsRefusedEndsTheStartAsTheOwnerNeedsIt)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        StartupScript::Lease lease;
        std::vector<std::string> alerts;
        bool activates;
    } cases[] = {
        {"second copy", ordinaryStart, StartupScript::Lease::heldElsewhere, {}, true},
        {"relaunch still closing", relaunchStart, StartupScript::Lease::heldElsewhere,
            {AppInstanceLease::stillClosingMessage}, false},
        {"bad relaunch argument", {"tavrin", AppInstanceLease::relaunchArgument, "abc"}, StartupScript::Lease::taken,
            {failureText(AppInstanceLease::Failure::Kind::invalidRelaunch)}, false},
        {"relaunch argument twice",
            {"tavrin", AppInstanceLease::relaunchArgument, "1", AppInstanceLease::relaunchArgument, "1"},
            StartupScript::Lease::taken, {failureText(AppInstanceLease::Failure::Kind::invalidRelaunch)}, false},
        {"unsafe folder", ordinaryStart, StartupScript::Lease::unsafeFolder,
            {failureText(AppInstanceLease::Failure::Kind::unsafeLocation)}, false},
        {"no data folder", ordinaryStart, StartupScript::Lease::folderFails, {"(the file error)"}, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        StartupScript script(entry.lease);
        const auto lease = SkeinwellApp::takeLease(entry.arguments, script.services());
        ASSERT_TRUE(std::holds_alternative<SkeinwellApp::RefusedLease>(lease));
        EXPECT_TRUE(script.alerts.empty() && script.activations.empty()) << "nothing is shown before it is answered";

        SkeinwellApp::answerRefusal(std::get<SkeinwellApp::RefusedLease>(lease), script.services());
        if (entry.lease == StartupScript::Lease::folderFails) {
            ASSERT_EQ(script.alerts.size(), 1U);
            EXPECT_NE(script.alerts[0].find("create"), std::string::npos);
        } else {
            EXPECT_EQ(script.alerts, entry.alerts);
        }
        EXPECT_EQ(script.activations.size(), entry.activates ? 1U : 0U);
        if (entry.activates) {
            EXPECT_EQ(script.activations[0], script.folder());
        }
    }
}

class ShellRestartTest : public ::testing::Test {
protected:
    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    int quits = 0;
};

TEST_F(ShellRestartTest, AReplacementThatCannotStartLeavesTavrinRunningPausedAndSaysSo)
{
    platform.startWatching(*model);
    ASSERT_TRUE(model->isWatching());
    ShellLifecycle::restart(
        *model, [] { throw std::runtime_error("spawn failed"); }, [this] { ++quits; });
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(model->isWatching());
    EXPECT_EQ(model->error(), std::optional<std::string>(ShellLifecycle::restartFailedMessage));
}

TEST_F(ShellRestartTest, AStartedReplacementEndsThisCopyWithoutAUserPause)
{
    platform.startWatching(*model);
    int spawns = 0;
    ShellLifecycle::restart(*model, [&] { ++spawns; }, [this] { ++quits; });
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(model->error().has_value());
    // The next start observes again: the pause was not the owner's.
    model.reset();
    auto next = platform.model(platform.openStore());
    next->startOnLaunch();
    platform.settle(*next);
    EXPECT_TRUE(next->isWatching());
}

} // namespace
} // namespace skeinwell
