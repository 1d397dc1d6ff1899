#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QVariant>

#include "Skeinwell/Panels/SettingsPresenter.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell {
namespace {

TEST(SettingsPresenterTest, AccessStatusWords)
{
    struct Case {
        bool checking;
        bool granted;
        const char* screen;
    };
    // A running check wins even over access granted before.
    const std::vector<Case> cases = {
        {true, true, "Checking"},
        {true, false, "Checking"},
        {false, true, "Available"},
        {false, false, "Needs checking"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsPresenter::screenAccessStatus(c.checking, c.granted), c.screen) << c.checking << c.granted;
    EXPECT_EQ(SettingsPresenter::appControlsStatus(true), "Available");
    EXPECT_EQ(SettingsPresenter::appControlsAction(true), "Check");
    EXPECT_EQ(SettingsPresenter::appControlsStatus(false), "Optional");
    EXPECT_EQ(SettingsPresenter::appControlsAction(false), "Enable");
}

// The presenter over a real model; the hold and the recovery members are
// stood in for so each can be set on its own.
class SettingsPresenterModelTest : public ::testing::Test {
protected:
    DashboardModelAccess standIns()
    {
        DashboardModelAccess access = DashboardModelAccess::ofModel();
        access.reviewHold = [this](const AppModel&) { return hold; };
        access.canResumeAutomaticReview = [this](const AppModel&) { return resumable; };
        access.resumeAutomaticReview = [this](AppModel&) { ++resumes; };
        return access;
    }

    // A kept failure of automatic review, as start-up restores it.
    void recordFailure(const std::string& message)
    {
        SavedState state = model->state();
        state.backgroundNeedsAttention = true;
        state.backgroundFailureMessage = message;
        model->setState(std::move(state));
        model->resetBackgroundRecovery(false);
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    std::optional<BackgroundReviewHold> hold;
    bool resumable = false;
    int resumes = 0;
    DashboardState dashboard{*model, standIns()};
};

TEST_F(SettingsPresenterModelTest, HoldAndRecoveryFollowTheModel)
{
    SettingsPresenter presenter;
    presenter.setDashboard(&dashboard);
    EXPECT_FALSE(presenter.property("hasHold").toBool());
    EXPECT_EQ(presenter.property("holdTitle").toString(), QString());
    EXPECT_FALSE(presenter.property("showsRecovery").toBool());

    hold = BackgroundReviewHold{"Automatic review paused", "Tavrin will try again at 3:00 PM.", Date{100}};
    EXPECT_TRUE(presenter.property("hasHold").toBool());
    EXPECT_EQ(presenter.property("holdTitle").toString(), QStringLiteral("Automatic review paused"));
    EXPECT_EQ(presenter.property("holdMessage").toString(), QStringLiteral("Tavrin will try again at 3:00 PM."));

    int changes = 0;
    QObject::connect(&presenter, &SettingsPresenter::changed, [&] { ++changes; });
    recordFailure("The relay closed.");
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(presenter.property("showsRecovery").toBool());
    EXPECT_EQ(presenter.property("detailLines").toStringList().back(), QStringLiteral("The relay closed."));

    // Disabled: pressing it does nothing.
    EXPECT_FALSE(presenter.property("canResume").toBool());
    presenter.resumeAutomaticReview();
    EXPECT_EQ(resumes, 0);
    resumable = true;
    presenter.resumeAutomaticReview();
    EXPECT_EQ(resumes, 1);
}

// Why the last attempt failed shows beside the hold or the recovery block,
// and goes with them.
TEST_F(SettingsPresenterModelTest, TheReasonShowsWithTheHoldOrTheRecoveryBlock)
{
    DashboardState real(*model, DashboardModelAccess::ofModel());
    SettingsPresenter presenter;
    presenter.setDashboard(&real);
    const auto kind = NetworkError::Kind::cannotConnect;
    const auto unreachable = std::make_exception_ptr(
        NetworkError(kind, 7, NetworkError::describe(kind, "api.openai.com"), "api.openai.com"));
    const QString reason
        = QStringLiteral("Last attempt: The server api.openai.com could not be reached. Check the network connection.");

    model->handleBackgroundFailure(unreachable, "review");
    ASSERT_TRUE(presenter.property("hasHold").toBool());
    EXPECT_EQ(presenter.property("failureReason").toString(), reason);

    // The fifth failure in a row asks for the owner: the recovery block.
    SavedState state = model->state();
    state.backgroundFailureCount = 4;
    model->setState(std::move(state));
    model->handleBackgroundFailure(unreachable, "review");
    EXPECT_FALSE(presenter.property("hasHold").toBool());
    ASSERT_TRUE(presenter.property("showsRecovery").toBool());
    EXPECT_EQ(presenter.property("failureReason").toString(), reason);

    model->resetBackgroundRecovery(true);
    EXPECT_FALSE(presenter.property("showsRecovery").toBool());
    EXPECT_EQ(presenter.property("failureReason").toString(), QString());
}

TEST_F(SettingsPresenterModelTest, TheModelsOwnHoldIsShownWhateverTheAutomaticSwitch)
{
    DashboardState real(*model, DashboardModelAccess::ofModel());
    SettingsPresenter presenter;
    presenter.setDashboard(&real);
    model->setAutomaticSuggestions(false);
    SavedState state = model->state();
    state.backgroundRetryAt = Date::fromUnix(platform.clock.now().unixSeconds() + 3600);
    model->setState(std::move(state));
    ASSERT_TRUE(model->reviewHold());
    EXPECT_FALSE(model->automaticReviewHold());
    EXPECT_TRUE(presenter.property("hasHold").toBool());
    EXPECT_EQ(presenter.property("holdMessage").toString().toStdString(), model->reviewHold()->message);
}

TEST_F(SettingsPresenterModelTest, AppControlsEnableUntilGrantedThenCheck)
{
    SettingsPresenter presenter;
    presenter.setDashboard(&dashboard);
    EXPECT_EQ(presenter.property("appControlsAction").toString(), QStringLiteral("Enable"));
    platform.settle(*model);
    platform.trusted = true;
    presenter.appControls();
    platform.settle(*model);
    EXPECT_EQ(platform.trustPrompts, 1);
    EXPECT_EQ(presenter.property("appControlsStatus").toString(), QStringLiteral("Available"));
    EXPECT_EQ(presenter.property("appControlsAction").toString(), QStringLiteral("Check"));

    platform.trusted = false;
    presenter.appControls();
    platform.settle(*model);
    EXPECT_EQ(platform.trustPrompts, 1) << "a check never prompts";
    EXPECT_EQ(presenter.property("appControlsAction").toString(), QStringLiteral("Enable"));
}

TEST_F(SettingsPresenterModelTest, RestartRunsTheHookOnlyWhenInstalled)
{
    SettingsPresenter presenter;
    presenter.setDashboard(&dashboard);
    model->restartApp = nullptr;
    presenter.restart(); // nothing to run, nothing thrown
    int restarts = 0;
    model->restartApp = [&] { ++restarts; };
    presenter.restart();
    EXPECT_EQ(restarts, 1);
}

} // namespace
} // namespace skeinwell
