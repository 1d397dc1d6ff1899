#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

class SidebarPresenterTest : public ::testing::Test {
protected:
    SidebarPresenter presenter() const
    {
        return SidebarPresenter(*model, DashboardModelAccess::ofModel(),
            SidebarPresenter::Environment{platform.executor, platform.clock, "en_US", "UTC"});
    }

    // `withSuggestion` stores a suggestion with a checked guide, which the
    // model publishes; `withUncheckedSuggestion` one it holds back.
    void setResult(bool withSuggestion, bool withDiagnostic, bool withUncheckedSuggestion = false)
    {
        SavedState state = model->state();
        AnalysisResult result;
        if (withSuggestion)
            result.opportunities.push_back(fixtures::checkedSuggestion("checked", "Checked"));
        if (withUncheckedSuggestion)
            result.opportunities.push_back(fixtures::invoiceCopying());
        if (withDiagnostic) {
            AnalysisDiagnostic diagnostic;
            diagnostic.stage = "grouping";
            result.diagnostics = std::vector<AnalysisDiagnostic>{diagnostic};
        }
        state.result = result;
        state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
        model->setState(std::move(state));
    }

    mutable fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
};

TEST_F(SidebarPresenterTest, ChildrenFollowTheModel)
{
    // Without screen access the sidebar asks for it first.
    model.reset();
    platform.desktop.setAccessError(CaptureAccessError("xcb", 2, true, "not an X11 session"));
    model = platform.model(platform.openStore());
    const SidebarPresenter sidebar = presenter();
    EXPECT_TRUE(sidebar.showsReviewStatus());
    EXPECT_TRUE(sidebar.showsCheckAccess());
    EXPECT_FALSE(sidebar.showsExamplePreview());
    EXPECT_FALSE(sidebar.showsAnalysisDetails());

    platform.desktop.setAccessError(std::nullopt);
    platform.startWatching(*model);
    EXPECT_TRUE(model->permissionGranted());
    EXPECT_FALSE(sidebar.showsCheckAccess());
    EXPECT_EQ(sidebar.statusWord(), "Active");
    model->pause(true);
    EXPECT_EQ(sidebar.statusWord(), "Paused");

    model->setIsDemo(true);
    EXPECT_FALSE(sidebar.showsReviewStatus());
    EXPECT_TRUE(sidebar.showsExamplePreview());
    EXPECT_FALSE(sidebar.observationEnabled());
}

// The model publishes its state after every capture; the sidebar says it
// changed only when something it shows did.
TEST_F(SidebarPresenterTest, SaysItChangedOnlyWhenSomethingShownChanged)
{
    const SidebarPresenter sidebar = presenter();
    int changes = 0;
    QObject::connect(&sidebar, &SidebarPresenter::changed, [&] { ++changes; });
    model->setState(model->state());
    EXPECT_EQ(changes, 0);

    setResult(false, true);
    EXPECT_TRUE(sidebar.showsAnalysisDetails());
    EXPECT_EQ(changes, 1);
    setResult(false, true);
    EXPECT_EQ(changes, 1) << "the same result again";

    model->setIsDemo(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(SidebarPresenterTest, AnalysisDetailsOnlyForAPublishedResultWithDiagnosticsAndNoSuggestion)
{
    const struct {
        bool suggestion;
        bool diagnostic;
        bool unchecked;
        bool shown;
    } cases[] = {
        {false, true, false, true},
        {true, true, false, false},
        {false, false, false, false},
        // Stored but not published: the list shows no workflow, so the
        // details are the only way to see what the review did.
        {false, true, true, true},
    };
    const SidebarPresenter sidebar = presenter();
    for (const auto& entry : cases) {
        setResult(entry.suggestion, entry.diagnostic, entry.unchecked);
        EXPECT_EQ(sidebar.showsAnalysisDetails(), entry.shown)
            << entry.suggestion << entry.diagnostic << entry.unchecked;
    }
    // A result stored by a version before publication is not published.
    SavedState state = model->state();
    state.analysisVersion.reset();
    model->setState(std::move(state));
    EXPECT_FALSE(sidebar.showsAnalysisDetails());
}

TEST_F(SidebarPresenterTest, ProgressShowsWhileAReviewOrAGuideRunsWithTheWaitLeft)
{
    const struct {
        bool analyzing;
        const char* status;
        int wait;
        bool preparingGuide;
        std::optional<std::string> shown;
    } cases[] = {
        {false, "Ready when you are", 0, false, std::nullopt},
        {true, "Looking for suggestions in 12 observations…", 0, false,
            "Looking for suggestions in 12 observations…"},
        {true, "Waiting for OpenAI…", 25, false, "Waiting for OpenAI… Trying again in 25 s."},
        {true, "Waiting for OpenAI…", 0, true, "Waiting for OpenAI…"},
        {false, "Ready when you are", 0, true, "Checking the setup…"},
        // A stopped review says so; the wait it left says nothing.
        {false, "Analysis cancelled", 7, false, "Analysis cancelled"},
        {false, "Analysis cancelled", 0, true, "Checking the setup…"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(SidebarPresenter::progressText(entry.analyzing, entry.status, entry.wait, entry.preparingGuide),
            entry.shown)
            << entry.status << " " << entry.wait;

    // The model's guide preparation reaches the sidebar.
    bool preparing = false;
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    access.setupResearchInProgress = [&preparing](const AppModel&) { return preparing; };
    SidebarPresenter sidebar(*model, access, SidebarPresenter::Environment{platform.executor, platform.clock});
    EXPECT_FALSE(sidebar.showsProgress());
    preparing = true;
    Q_EMIT model->setupResearchInProgressChanged();
    EXPECT_TRUE(sidebar.showsProgress());
    EXPECT_EQ(sidebar.progressText(), "Checking the setup…");
}

TEST_F(SidebarPresenterTest, ObservationButtonSaysWhatItWillDo)
{
    const SidebarPresenter sidebar = presenter();
    EXPECT_EQ(sidebar.observationLabel(), "Start observing");
    EXPECT_TRUE(sidebar.observationEnabled());
    EXPECT_EQ(sidebar.observationTooltip(), "AI reviews new observations while you work. Change this in Settings.");

    model->start();
    ASSERT_TRUE(model->isCheckingPermission());
    EXPECT_EQ(sidebar.observationLabel(), "Checking screen access…");
    EXPECT_FALSE(sidebar.observationEnabled());
    platform.settle(*model);
    EXPECT_EQ(sidebar.observationLabel(), "Pause observing");
    EXPECT_TRUE(sidebar.observationEnabled());

    model->setAutomaticSuggestions(false);
    EXPECT_EQ(sidebar.observationTooltip(), "Observes locally. Automatic review is off in Settings.");
}

TEST_F(SidebarPresenterTest, TheButtonPausesWhileObservingAndStartsOtherwise)
{
    SidebarPresenter sidebar = presenter();
    sidebar.toggleObservation();
    platform.settle(*model);
    EXPECT_TRUE(model->isWatching());
    sidebar.toggleObservation();
    EXPECT_FALSE(model->isWatching());

    model->setIsDemo(true);
    sidebar.exitPreview();
    EXPECT_FALSE(model->isDemo());
}

// The attention message in "en_US" and UTC at the fixture's fixed moment
// (06:13:20), with AI ready through a saved own key and a hold that lasts
// until its retry time, as the model's does.
class SidebarAttentionTest : public ::testing::Test {
protected:
    SidebarPresenter presenter(std::optional<Date> holdRetryAt)
    {
        DashboardModelAccess access = DashboardModelAccess::ofModel();
        access.automaticReviewHold = [this, holdRetryAt](const AppModel&) -> std::optional<BackgroundReviewHold> {
            if (!holdRetryAt || *holdRetryAt <= platform.clock.now())
                return std::nullopt;
            BackgroundReviewHold hold;
            hold.title = "Daily allowance used";
            hold.message = "Automatic review resumes later.";
            hold.retryAt = *holdRetryAt;
            return hold;
        };
        return SidebarPresenter(*model, std::move(access),
            SidebarPresenter::Environment{platform.executor, platform.clock, "en_US", "UTC"});
    }

    // Seconds since 2001 of `hour`:00 UTC, `days` after today.
    Date atHour(int days, int hour) const
    {
        const double today = std::floor(platform.clock.now().seconds / 86400) * 86400;
        return Date{today + days * 86400.0 + hour * 3600.0};
    }

    std::unique_ptr<AppModel> modelWithSavedKey()
    {
        platform.settings.writeBool(AppModel::keyIsSavedKey, true);
        return platform.model(platform.openStore());
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = modelWithSavedKey();
};

TEST_F(SidebarAttentionTest, TheMessageNeedsRunningObservationAndSaysWhenSuggestionsResume)
{
    ASSERT_TRUE(model->aiIsReady());
    SidebarPresenter sidebar = presenter(atHour(1, 9));
    EXPECT_EQ(sidebar.attentionMessage(), std::nullopt) << "paused";

    platform.startWatching(*model);
    // ICU 72 puts a narrow no-break space before "AM".
    EXPECT_EQ(sidebar.attentionMessage(), std::optional<std::string>("Suggestions resume tomorrow at 9:00\u202FAM."));
    EXPECT_EQ(sidebar.attentionTooltip(), "Automatic review resumes later.");
}

TEST_F(SidebarAttentionTest, WithoutAHoldABackgroundProblemPointsToSettings)
{
    SidebarPresenter sidebar = presenter(std::nullopt);
    platform.startWatching(*model);
    EXPECT_EQ(sidebar.attentionMessage(), std::nullopt);

    SavedState state = model->state();
    state.backgroundNeedsAttention = true;
    model->setState(std::move(state));
    EXPECT_EQ(sidebar.attentionMessage(), std::optional<std::string>("Open Settings to resume suggestions."));
    EXPECT_EQ(sidebar.attentionTooltip(), SidebarPresenter::defaultAttentionTooltip);

    model->setAutomaticSuggestions(false);
    EXPECT_EQ(sidebar.attentionMessage(), std::nullopt);
}

TEST_F(SidebarAttentionTest, TheModelsOwnHoldIsTheOneShown)
{
    SidebarPresenter sidebar(*model, DashboardModelAccess::ofModel(),
        SidebarPresenter::Environment{platform.executor, platform.clock, "en_US", "UTC"});
    platform.startWatching(*model);
    SavedState state = model->state();
    state.backgroundRetryAt = atHour(1, 9);
    model->setState(std::move(state));
    ASSERT_TRUE(model->automaticReviewHold().has_value());
    EXPECT_EQ(sidebar.attentionMessage(), std::optional<std::string>("Suggestions resume tomorrow at 9:00\u202FAM."));
    EXPECT_EQ(sidebar.attentionTooltip(), model->automaticReviewHold()->message);
}

// A review that waits because the server cannot be reached says which one,
// under the fixed notice; a cause that is not the connection is left to
// Settings.
TEST_F(SidebarAttentionTest, AConnectionFailureNamesTheServerUnderTheNotice)
{
    SidebarPresenter sidebar(*model, DashboardModelAccess::ofModel(),
        SidebarPresenter::Environment{platform.executor, platform.clock, "en_US", "UTC"});
    platform.startWatching(*model);
    const auto unreachable = NetworkError::Kind::cannotFindHost;
    model->handleBackgroundFailure(
        std::make_exception_ptr(NetworkError(unreachable, 6, NetworkError::describe(unreachable, "api.openai.com"),
            "api.openai.com")),
        "review");
    ASSERT_TRUE(sidebar.attentionMessage().has_value());
    EXPECT_EQ(sidebar.attentionMessage()->rfind("Suggestions resume at ", 0), 0U);
    EXPECT_EQ(sidebar.attentionReason(), "api.openai.com can\u2019t be found.");

    model->pause(true);
    EXPECT_EQ(sidebar.attentionMessage(), std::nullopt);
    EXPECT_EQ(sidebar.attentionReason(), "") << "no notice, no reason";

    platform.startWatching(*model);
    model->handleBackgroundFailure(std::make_exception_ptr(AnalysisError("The review could not be read.")), "review");
    EXPECT_EQ(sidebar.attentionMessage(), std::optional<std::string>("Open Settings to resume suggestions."));
    EXPECT_EQ(sidebar.attentionReason(), "");
}

TEST_F(SidebarAttentionTest, TheMessageGoesWhenTheHoldsRetryTimePasses)
{
    const Date retryAt = platform.clock.now() + 120;
    SidebarPresenter sidebar = presenter(retryAt);
    platform.startWatching(*model);
    ASSERT_TRUE(sidebar.attentionMessage().has_value());
    EXPECT_EQ(sidebar.attentionMessage()->rfind("Suggestions resume at ", 0), 0U);

    platform.advance(*model, 121, 1.0);
    EXPECT_EQ(sidebar.attentionMessage(), std::nullopt);
}

} // namespace
} // namespace skeinwell
