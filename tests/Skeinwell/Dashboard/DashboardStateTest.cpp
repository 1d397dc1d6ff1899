#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

TEST(UtilityPanelTest, OnlyTheThreeRawValuesNameAPanel)
{
    const struct {
        std::string raw;
        std::optional<UtilityPanel> panel;
    } cases[] = {
        {"Activity", UtilityPanel::activity},
        {"Settings", UtilityPanel::settings},
        {"Diagnostics", UtilityPanel::diagnostics},
        {"Overview", std::nullopt},
        {"settings", std::nullopt},
        {" Settings", std::nullopt},
        {"Settings ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(utilityPanel(entry.raw), entry.panel) << '"' << entry.raw << '"';
    for (const UtilityPanel panel : allUtilityPanels)
        EXPECT_EQ(utilityPanel(rawValue(panel)), panel);
}

// The dashboard of one window over a model on fakes, with a review and a
// deletion that only record what they were asked.
class DashboardStateTest : public ::testing::Test {
protected:
    DashboardModelAccess recordingAccess()
    {
        DashboardModelAccess access = DashboardModelAccess::ofModel();
        access.analyze = [this](AppModel&, AnalysisPlan plan, std::vector<AnalysisImage> images) {
            // What the sheet's state was when the review started.
            pendingWhenAnalyzed.push_back(dashboard.hasPendingAnalysis());
            plans.push_back(std::move(plan));
            imageCounts.push_back(images.size());
        };
        access.clearHistory = [this](AppModel&) {
            confirmationShownWhenCleared.push_back(dashboard.showClear());
        };
        return access;
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    std::vector<bool> pendingWhenAnalyzed;
    std::vector<AnalysisPlan> plans;
    std::vector<std::size_t> imageCounts;
    std::vector<bool> confirmationShownWhenCleared;
    DashboardState dashboard{*model, recordingAccess()};
};

TEST_F(DashboardStateTest, ASelectedTabThatNamesAPanelOpensItOnceTheWindowAppeared)
{
    const struct {
        std::optional<UtilityPanel> open;
        std::string tab;
        std::optional<UtilityPanel> expected;
    } cases[] = {
        {UtilityPanel::settings, "Settings", UtilityPanel::settings},
        {UtilityPanel::activity, "Overview", UtilityPanel::activity},
        {UtilityPanel::activity, "Diagnostics", UtilityPanel::diagnostics},
        {std::nullopt, "Activity", UtilityPanel::activity},
        {std::nullopt, "settings", std::nullopt},
    };
    dashboard.appear();
    for (const auto& entry : cases) {
        dashboard.setUtility(entry.open);
        model->setSelectedTab(entry.tab);
        EXPECT_EQ(dashboard.utility(), entry.expected) << entry.tab;
    }
}

TEST_F(DashboardStateTest, TheTabBeforeTheWindowAppearsOpensNoPanel)
{
    model->setSelectedTab("Settings");
    DashboardState later(*model, DashboardModelAccess::ofModel());
    later.appear();
    EXPECT_EQ(later.utility(), std::nullopt);

    // Not even a change made before the window appeared.
    dashboard.setUtility(std::nullopt);
    model->setSelectedTab("Activity");
    EXPECT_EQ(dashboard.utility(), std::nullopt);
    dashboard.appear();
    model->setSelectedTab("Diagnostics");
    EXPECT_EQ(dashboard.utility(), UtilityPanel::diagnostics);
}

TEST_F(DashboardStateTest, OpeningAPanelClosesTheAccountAndSelectsItsTabClosingReturnsToOverview)
{
    dashboard.appear();
    dashboard.setShowAccount(true);
    dashboard.openPanel(UtilityPanel::activity);
    EXPECT_FALSE(dashboard.showAccount());
    EXPECT_EQ(dashboard.utility(), UtilityPanel::activity);
    EXPECT_EQ(model->selectedTab(), "Activity");

    dashboard.setUtilityPosition(UtilityPanel::activity, QSizeF(120, -8));
    dashboard.closePanel();
    EXPECT_EQ(dashboard.utility(), std::nullopt);
    EXPECT_EQ(model->selectedTab(), "Overview");
    // The panel reopens where it was left.
    EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Activity")), QSizeF(120, -8));
    EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Settings")), QSizeF(0, 0));

    dashboard.openPanel(QStringLiteral("Overview"));
    EXPECT_EQ(dashboard.utility(), std::nullopt);
}

TEST_F(DashboardStateTest, SendingClearsTheSheetBeforeTheReviewStartsCancellingStartsNone)
{
    const std::vector<Activity> entries{fixtures::timedScreen("a", 100, 130), fixtures::timedScreen("b", 160, 190)};
    dashboard.setPendingAnalysis(AnalysisInput(entries));
    dashboard.cancelReview();
    EXPECT_FALSE(dashboard.hasPendingAnalysis());
    EXPECT_TRUE(plans.empty());

    dashboard.setPendingAnalysis(AnalysisInput(entries));
    dashboard.sendReview(AnalysisPlan(entries, 10'000, "weekly invoices"), {});
    EXPECT_FALSE(dashboard.hasPendingAnalysis());
    ASSERT_EQ(plans.size(), 1U);
    EXPECT_EQ(pendingWhenAnalyzed, std::vector<bool>{false});
    EXPECT_EQ(plans[0].clarification, "weekly invoices");
}

TEST_F(DashboardStateTest, ASentDraftLastsUntilAReviewOfItsObservationsIsAccepted)
{
    const std::vector<Activity> entries{fixtures::timedScreen("a", 100, 130), fixtures::timedScreen("b", 160, 190)};
    const AnalysisReviewPresenter::Draft draft{"weekly invoices", {"shot-1"}, std::nullopt};
    const auto accept = [this](std::vector<std::string> ids, double at) {
        SavedState state = model->state();
        state.lastAnalyzed = Date{at};
        state.analyzedIDs = std::move(ids);
        model->setState(std::move(state));
    };
    dashboard.setPendingAnalysis(AnalysisInput(entries));
    dashboard.sendReview(AnalysisPlan(entries, 10'000, draft.clarification), {}, draft);
    EXPECT_EQ(dashboard.reviewDraft(), draft);

    // The review fails: the next sheet starts from the draft.
    model->setError("The server\u2019s name could not be found.");
    EXPECT_EQ(dashboard.reviewDraft(), draft);
    // A review of other observations is not this one.
    accept({"z"}, 500);
    EXPECT_EQ(dashboard.reviewDraft(), draft);

    dashboard.setPendingAnalysis(AnalysisInput(entries));
    dashboard.sendReview(AnalysisPlan(entries, 10'000, draft.clarification), {}, draft);
    accept({"a", "b", "c"}, 600);
    EXPECT_EQ(dashboard.reviewDraft(), std::nullopt);

    // Deleting the history takes a kept draft with it.
    dashboard.setPendingAnalysis(AnalysisInput(entries));
    dashboard.sendReview(AnalysisPlan(entries, 10'000, draft.clarification), {}, draft);
    dashboard.deleteHistory();
    EXPECT_EQ(dashboard.reviewDraft(), std::nullopt);
}

TEST_F(DashboardStateTest, DeletingHistoryClosesTheConfirmationAndStartsTheDeletionOnce)
{
    dashboard.setShowClear(true);
    dashboard.deleteHistory();
    EXPECT_FALSE(dashboard.showClear());
    EXPECT_EQ(confirmationShownWhenCleared, std::vector<bool>{false});
}

} // namespace
} // namespace skeinwell

namespace skeinwell {
namespace {

TEST(DashboardUtilityDragTest, ADragEndStoresOnlyItsPanelAndReturnsToZero)
{
    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    DashboardState dashboard(*model, DashboardModelAccess::ofModel());
    const QSizeF area(1040, 620);
    // A panel never dragged sits at the centre, not at a default size's -1.
    EXPECT_EQ(dashboard.utilityShownOffset(QStringLiteral("Settings"), area), QPointF(0, 0));

    dashboard.setUtilityPosition(UtilityPanel::settings, QSizeF(-40, 4));
    dashboard.setUtilityDrag(QSizeF(1000, 5));
    EXPECT_EQ(dashboard.utilityShownOffset(QStringLiteral("Activity"), area), QPointF(138, 5));
    dashboard.endUtilityDrag(QStringLiteral("Activity"), area, QSizeF(1000, 5));
    EXPECT_EQ(dashboard.utilityDrag(), QSizeF(0, 0));
    EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Activity")), QSizeF(138, 5));
    EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Settings")), QSizeF(-40, 4));
    EXPECT_EQ(dashboard.utilityShownOffset(QStringLiteral("Activity"), area), QPointF(138, 5));
}

} // namespace
} // namespace skeinwell
