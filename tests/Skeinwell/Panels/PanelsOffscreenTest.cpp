#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QQuickItem>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

std::filesystem::path reviewViewFolder()
{
    const std::filesystem::path folder = std::filesystem::path(SKEINWELL_ARTEFACTS) / "views";
    std::filesystem::create_directories(folder);
    return folder;
}

bool reviewViewShows(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void saveReviewViewPicture(fixtures::ShellOnFakes& shell, const std::string& name)
{
    const QImage picture = shell.picture();
    ASSERT_FALSE(picture.isNull());
    picture.save(QString::fromStdString((reviewViewFolder() / (name + ".png")).string()));
}

Activity reviewViewWork(std::string id, std::string_view time)
{
    return fixtures::storedObservation(
        std::move(id), time, "Ledger", "org.example.ledger", "Invoices", "Invoice 88 paid in full today");
}

using fixtures::ShellOnFakes;

TEST(PanelsOffscreenTest, TheReviewSheetShowsTheNewestDayAndEscapeClosesIt)
{
    struct Case {
        const char* name;
        std::vector<Activity> entries;
        std::string countLine;
    };
    const std::vector<Case> cases = {
        {"review-empty", {}, "0 observations \u00B7 0 screenshots selected"},
        {"review-day",
            {reviewViewWork("old", "2026-12-10T09:00:00Z"), reviewViewWork("a", "2026-12-14T09:00:00Z"),
                reviewViewWork("b", "2026-12-14T09:05:00Z")},
            "2 observations \u00B7 0 screenshots selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ShellOnFakes shell;
        shell.launch();
        shell.resizeContent(1180, 760);
        shell.delegate->dashboard()->setPendingAnalysis(AnalysisInput(c.entries));
        shell.settle();
        saveReviewViewPicture(shell, c.name);

        const auto texts = shell.visibleTexts();
        for (const std::string& text : {std::string("Review observations"), c.countLine,
                 std::string("Want to add visual context? Attach screenshots to observations in Activity, then "
                             "return here.")})
            EXPECT_TRUE(reviewViewShows(texts, text)) << text;
        for (const char* name : {"From", "To", "Send & analyse", "Cancel"})
            EXPECT_NE(shell.accessibleItem(QString::fromUtf8(name)), nullptr) << name;

        // A typed date that does not exist is refused rather than rolled over
        // (31 February is not 3 March): the start and the count stay.
        QQuickItem* from = ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("reviewFrom"));
        ASSERT_NE(from, nullptr);
        const QString start = from->property("text").toString();
        from->setProperty("text", QStringLiteral("2026-02-31 09:00"));
        QMetaObject::invokeMethod(from, "apply");
        shell.settle();
        EXPECT_EQ(from->property("text").toString(), start);
        EXPECT_TRUE(reviewViewShows(shell.visibleTexts(), c.countLine));

        shell.press(Qt::Key_Escape);
        shell.settle();
        EXPECT_FALSE(shell.delegate->dashboard()->hasPendingAnalysis());
    }
}

TEST(PanelsOffscreenTest, TheAccountPopoverAsksForTheAddressWhenSignedOut)
{
    fixtures::ShellOnFakes shell;
    BundleInfo bundle;
    bundle.aiServiceURL = "";
    shell.launch(bundle);
    shell.resizeContent(1180, 760);
    shell.delegate->dashboard()->setShowAccount(true);
    shell.settle();
    saveReviewViewPicture(shell, "account-email");

    const auto texts = shell.visibleTexts();
    EXPECT_TRUE(reviewViewShows(texts, "Your account"));
    EXPECT_TRUE(reviewViewShows(texts, "Send code"));
    EXPECT_NE(shell.accessibleItem(QStringLiteral("Email address")), nullptr);
}

TEST(PanelsOffscreenTest, TheExclusionEditorAssignsWhenTheFocusLeavesIt)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    QQuickItem* panel = shell.panel("SettingsPanel", true);
    ASSERT_NE(panel, nullptr);
    QQuickItem* group = shell.accessibleItem(QStringLiteral("Exclude apps"));
    ASSERT_NE(group, nullptr);
    QMetaObject::invokeMethod(group, "clicked");
    shell.settle();
    QQuickItem* field = shell.accessibleItem(QStringLiteral("Apps and window-title words to exclude"));
    ASSERT_NE(field, nullptr);
    int assignments = 0;
    QObject::connect(&shell.model(), &AppModel::exclusionsChanged, [&] { ++assignments; });

    field->forceActiveFocus();
    for (const char key : std::string("banking")) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QChar(key)));
        QCoreApplication::sendEvent(&shell.window(), &down);
    }
    shell.settle();
    saveReviewViewPicture(shell, "settings-exclusions");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("banking"));
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(shell.model().exclusions(), "");

    shell.accessibleItem(QStringLiteral("Model"))->forceActiveFocus();
    shell.settle();
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(shell.model().exclusions(), "banking");
    delete panel;
}

TEST(PanelsOffscreenTest, DiagnosticsShowEveryStageAsStored)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    AnalysisDiagnostic stage;
    stage.stage = "grouping";
    stage.observationIDs = {"a", "b"};
    stage.modelSummary = "Two invoice copies";
    stage.decisions = {"kept", "merged"};
    SavedState state = shell.model().state();
    AnalysisResult result;
    result.diagnostics = std::vector<AnalysisDiagnostic>{stage};
    state.result = result;
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    shell.model().setState(std::move(state));

    QQuickItem* panel = shell.panel("DiagnosticsPanel", false);
    ASSERT_NE(panel, nullptr);
    saveReviewViewPicture(shell, "diagnostics");
    const auto texts = shell.visibleTexts();
    for (const char* text :
        {"AI proposals below are unverified. They are saved locally with this report and expire with it.", "grouping",
            "2 observations · 0 automation proposals at this stage", "Two invoice copies", "kept\nmerged"})
        EXPECT_TRUE(reviewViewShows(texts, text)) << text;
    delete panel;
}

} // namespace
} // namespace skeinwell
