#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Skeinwell/SidebarPresenter.hpp"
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

    void setResult(bool withSuggestion, bool withDiagnostic)
    {
        SavedState state = model->state();
        AnalysisResult result;
        if (withSuggestion)
            result.opportunities.push_back(fixtures::invoiceCopying());
        if (withDiagnostic) {
            AnalysisDiagnostic diagnostic;
            diagnostic.stage = "grouping";
            result.diagnostics = std::vector<AnalysisDiagnostic>{diagnostic};
        }
        state.result = result;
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

TEST_F(SidebarPresenterTest, AnalysisDetailsOnlyForAResultWithDiagnosticsAndNoSuggestion)
{
    const struct {
        bool suggestion;
        bool diagnostic;
        bool shown;
    } cases[] = {
        {false, true, true},
        {true, true, false},
        {false, false, false},
    };
    const SidebarPresenter sidebar = presenter();
    for (const auto& entry : cases) {
        setResult(entry.suggestion, entry.diagnostic);
        EXPECT_EQ(sidebar.showsAnalysisDetails(), entry.shown) << entry.suggestion << entry.diagnostic;
    }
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

} // namespace
} // namespace skeinwell
