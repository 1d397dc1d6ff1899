#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr const char* longWorkspaceAction
    = "Copy each enquiry's name, email address, phone number and message into a new row of the tracker";

// Every visible item named `name`, in tree order.
void collectNamedItems(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found)
{
    if (item == nullptr || !item->isVisible())
        return;
    if (item->objectName() == name)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectNamedItems(child, name, found);
}

std::vector<QQuickItem*> namedItems(QQuickItem* root, const char* name)
{
    std::vector<QQuickItem*> found;
    collectNamedItems(root, QString::fromUtf8(name), found);
    return found;
}

QQuickItem* namedItem(QQuickItem* root, const char* name)
{
    const auto found = namedItems(root, name);
    return found.empty() ? nullptr : found.front();
}

// Every visible text item showing exactly `text`, popups included.
void collectShownTexts(QQuickItem* item, const QString& text, std::vector<QQuickItem*>& found)
{
    if (item == nullptr || !item->isVisible())
        return;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectShownTexts(child, text, found);
}

QString accessibleName(QQuickItem* item)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// A suggestion whose manual summary has two sentences and whose proposed
// map has a step with two tools and a long action.
Opportunity workspaceSuggestion()
{
    Opportunity item = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    item.summary = "Reads each enquiry. Copies the details.";
    item.workflowMap = std::vector<WorkflowMapStep>{
        {{"Gmail", "Google Sheets"}, longWorkspaceAction}, {{"Google Sheets"}, "Add a row"}};
    return item;
}

// One view of the workspace folder on a window of its own, over a
// presenter on a test GUI thread.
class WorkspaceOffscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::startShellApplication(); }
    void SetUp() override { ShellEngine::prepare(engine); }
    void TearDown() override
    {
        view.reset();
        presenter.reset();
    }

    void show(const char* type, int width, int height, Opportunity item = workspaceSuggestion(), bool reduceMotion = true)
    {
        view.reset();
        QVariantMap initial;
        if (std::string(type) == "WorkflowWorkspace") {
            WorkflowWorkspaceInput input;
            input.item = std::move(item);
            presenter = std::make_unique<WorkflowWorkspacePresenter>(
                WorkflowWorkspacePresenter::Environment{executor, workers}, std::move(input));
            WorkflowWorkspaceOperations operations;
            operations.feedback = [this](const std::string& value) { feedback.push_back(value); };
            presenter->setOperations(operations);
            initial.insert(QStringLiteral("presenter"), QVariant::fromValue(presenter.get()));
            initial.insert(QStringLiteral("reduceMotion"), reduceMotion);
        }
        QQmlComponent component(&engine, ShellEngine::typeSource(QStringLiteral("Workspace/") + QString::fromUtf8(type)));
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        ASSERT_NE(view, nullptr) << component.errorString().toStdString();
        window.resize(width, height);
        view->setSize(QSizeF(width, height));
        view->setParentItem(window.contentItem());
        window.show();
        settle();
    }
    void settle() { fixtures::settleWindow(window); }
    void savePicture(const std::string& name)
    {
        settle();
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull()) << name;
        image.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
    }
    // The accessible names along the Tab chain, from the first focusable
    // item of the view until the chain comes back.
    std::vector<std::string> tabOrder()
    {
        std::vector<std::string> names;
        QQuickItem* first = view->nextItemInFocusChain(true);
        for (QQuickItem* item = first; item != nullptr && names.size() < 20;) {
            names.push_back(accessibleName(item).toStdString());
            item = item->nextItemInFocusChain(true);
            if (item == first)
                break;
        }
        return names;
    }
    QQuickItem* item(const char* name) { return namedItem(view.get(), name); }

    ManualClock clock;
    ManualExecutor executor{clock};
    WorkerPool workers{1};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<WorkflowWorkspacePresenter> presenter;
    std::unique_ptr<QQuickItem> view;
    std::vector<std::string> feedback;
};

TEST_F(WorkspaceOffscreenTest, TheExampleShowsBothMapsWithTheirArrows)
{
    for (const auto& [width, height] : {std::pair{900, 700}, std::pair{560, 620}}) {
        const std::string name = "example-" + std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(name);
        show("ExampleWorkflowWorkspace", width, height);
        QQuickItem* manual = item("exampleManualColumn");
        QQuickItem* automated = item("exampleAutomatedColumn");
        ASSERT_NE(manual, nullptr);
        ASSERT_NE(automated, nullptr);
        EXPECT_EQ(namedItems(manual, "comparisonMapCard").size(), 3U);
        EXPECT_EQ(namedItems(manual, "comparisonMapArrow").size(), 2U);
        EXPECT_EQ(namedItems(automated, "comparisonMapCard").size(), 4U);
        EXPECT_EQ(namedItems(automated, "comparisonMapArrow").size(), 3U);
        EXPECT_EQ(manual->width(), (width - 1) / 2.0);
        EXPECT_EQ(automated->x(), (width - 1) / 2.0 + 1);
        const auto cards = namedItems(automated, "comparisonMapCard");
        EXPECT_EQ(accessibleName(cards[2]), QStringLiteral("OpenAI, Pick out the contact details"));
        savePicture(name);
    }
}

TEST_F(WorkspaceOffscreenTest, EachStateLaysOutItsPanelsAndClipsNarrowContent)
{
    enum class Press { none, manualFold, automatedFold, build, buildThenFoldAutomated };
    const struct {
        const char* state;
        Press press;
        const char* automatedContent;
    } states[] = {
        {"comparison", Press::none, "automatedColumn"},
        {"manual-folded", Press::manualFold, "automatedColumn"},
        {"automated-folded", Press::automatedFold, "automatedColumn"},
        {"expanded", Press::build, "expandedAutomation"},
        {"expanded-automated-folded", Press::buildThenFoldAutomated, "expandedAutomation"},
    };
    for (const auto& [width, height] : {std::pair{900, 700}, std::pair{420, 620}}) {
        for (const auto& state : states) {
            const std::string name
                = std::string("workspace-") + state.state + "-" + std::to_string(width) + "x" + std::to_string(height);
            SCOPED_TRACE(name);
            show("WorkflowWorkspace", width, height);
            if (state.press == Press::manualFold)
                presenter->togglePanel(false);
            if (state.press == Press::automatedFold)
                presenter->togglePanel(true);
            if (state.press == Press::build || state.press == Press::buildThenFoldAutomated)
                presenter->buildWorkflow();
            if (state.press == Press::buildThenFoldAutomated)
                presenter->togglePanel(true);
            settle();
            const auto widths = WorkflowWorkspacePresenter::panelWidths(
                width, presenter->manualCollapsed(), presenter->automatedCollapsed());
            QQuickItem* manual = namedItem(view.get(), "manualPanel");
            QQuickItem* automated = namedItem(view.get(), "automatedPanel");
            ASSERT_NE(manual, nullptr);
            ASSERT_NE(automated, nullptr);
            EXPECT_EQ(manual->width(), widths.manual);
            EXPECT_EQ(automated->width(), widths.automated);
            EXPECT_EQ(automated->x(), widths.manual + 1);
            for (QQuickItem* panel : {manual, automated}) {
                EXPECT_TRUE(panel->clip());
                QQuickItem* content = namedItem(panel, "workspacePanelContent");
                if (content != nullptr) { // folded content is out of sight
                    EXPECT_EQ(content->width(), std::max(panel->width(), 300.0));
                }
            }
            // The content lives on in its folded panel.
            EXPECT_NE(automated->findChild<QQuickItem*>(QString::fromUtf8(state.automatedContent)), nullptr);
            EXPECT_EQ(namedItems(view.get(), "workspacePanelStrip").size(),
                static_cast<std::size_t>(presenter->manualCollapsed() + presenter->automatedCollapsed()));
            savePicture(name);
        }
    }
}

TEST_F(WorkspaceOffscreenTest, ALongActionIsCutOnOneLineAndWholeOnHover)
{
    show("WorkflowWorkspace", 900, 700);
    QQuickItem* column = item("automatedColumn");
    ASSERT_NE(column, nullptr);
    const auto cards = namedItems(column, "comparisonMapCard");
    ASSERT_EQ(cards.size(), 2U);
    EXPECT_EQ(namedItems(cards[0], "comparisonMapIcon").size(), 2U);
    EXPECT_EQ(accessibleName(cards[0]), QStringLiteral("Gmail + Google Sheets, ") + QString::fromUtf8(longWorkspaceAction));
    QQuickItem* action = namedItem(cards[0], "comparisonMapAction");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->property("truncated").toBool());
    EXPECT_EQ(action->property("lineCount").toInt(), 1);

    const QPointF centre = action->mapToScene(QPointF(action->width() / 2, action->height() / 2));
    QTest::mouseMove(&window, centre.toPoint());
    settle();
    std::vector<QQuickItem*> texts;
    collectShownTexts(window.contentItem(), QString::fromUtf8(longWorkspaceAction), texts);
    EXPECT_EQ(texts.size(), 2U) << "the cut line and its hover help";
    savePicture("workspace-long-action-hover");
}

TEST_F(WorkspaceOffscreenTest, FoldingKeepsContentAliveAndAnimatesUnlessMotionIsReduced)
{
    show("WorkflowWorkspace", 900, 700, workspaceSuggestion(), false);
    QQuickItem* manual = item("manualPanel");
    const QPointer<QQuickItem> manualColumn = item("manualColumn");
    ASSERT_NE(manualColumn, nullptr);
    presenter->togglePanel(false);
    EXPECT_EQ(manual->width(), 449.5) << "the fold animates";
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return manual->width() == 56; }));
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return !manualColumn->isVisible(); }));
    presenter->togglePanel(false);
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return manual->width() == 449.5; }));
    EXPECT_EQ(item("manualColumn"), manualColumn.data());

    show("WorkflowWorkspace", 900, 700, workspaceSuggestion(), true);
    manual = item("manualPanel");
    presenter->buildWorkflow();
    EXPECT_EQ(manual->width(), 56) << "no animation: the final width at once";
    fixtures::ShellOnFakes::waitFor([&] { return item("expandedAutomation") != nullptr; });
    const QPointer<QQuickItem> expanded = item("expandedAutomation");
    ASSERT_NE(expanded, nullptr);
    presenter->togglePanel(true);
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return !expanded->isVisible(); }));
    presenter->togglePanel(true);
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return expanded->isVisible(); }));
    EXPECT_EQ(item("expandedAutomation"), expanded.data());
    // Going back replaces the content.
    presenter->backToComparison();
    EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return expanded.isNull(); }));
    EXPECT_NE(item("automatedColumn"), nullptr);
}

TEST_F(WorkspaceOffscreenTest, TabFollowsTheVisualOrderAndNamesTheButtons)
{
    Opportunity tagging = workspaceSuggestion();
    tagging.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    tagging.feedback = "useful";
    show("WorkflowWorkspace", 900, 700, tagging);
    EXPECT_EQ(tabOrder(), (std::vector<std::string>{"Collapse Manual", "Collapse Automated", "Build this workflow"}));

    presenter->buildWorkflow();
    settle();
    // The built-in guide's steps, its start and "More info" stand between
    // the header and the feedback row.
    EXPECT_EQ(tabOrder(), (std::vector<std::string>{"Expand Manual", "Back to comparison", "Collapse Automated",
                              "Step 1. Tally: Watch New Responses", "Step 2. Mailchimp: Get a Subscriber",
                              "Step 3. Mailchimp: Add/Remove Member Tags", "Start setup", "More info", "Useful",
                              "Not useful"}));
    QQuickItem* useful = view->nextItemInFocusChain(true);
    while (accessibleName(useful) != QStringLiteral("Useful"))
        useful = useful->nextItemInFocusChain(true);
    QAccessibleInterface* marked = QAccessible::queryAccessibleInterface(useful);
    EXPECT_TRUE(marked->state().checkable);
    EXPECT_TRUE(marked->state().checked);
    EXPECT_EQ(useful->property("text").toString(), QStringLiteral("Useful \u2713"));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
        useful->mapToScene(QPointF(useful->width() / 2, useful->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(feedback, std::vector<std::string>{"useful"});
    savePicture("workspace-expanded-feedback");

    presenter->togglePanel(true); // folded: nothing of the expanded automation is reachable
    settle();
    EXPECT_EQ(tabOrder(), (std::vector<std::string>{"Collapse Manual", "Expand Automated"}));
}

TEST(WorkspaceDashboardOffscreenTest, TheDashboardShowsTheExampleUntilASuggestionIsChosen)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    EXPECT_NE(namedItem(shell.window().contentItem(), "exampleWorkflowWorkspace"), nullptr);
    shell.picture().save(QString::fromStdString((fixtures::viewPictureFolder() / "dashboard-example.png").string()));

    SavedState state = shell.model().state();
    AnalysisResult result;
    // Published on the built-in recipe, which keeps its own title.
    Opportunity suggestion = workspaceSuggestion();
    suggestion.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    suggestion.question = "";
    result.opportunities = {suggestion};
    state.result = std::move(result);
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    shell.model().setState(std::move(state));
    shell.settle();
    QQuickItem* workspace = namedItem(shell.window().contentItem(), "workflowWorkspace");
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(namedItem(shell.window().contentItem(), "exampleWorkflowWorkspace"), nullptr);
    const auto texts = shell.visibleTexts();
    for (const char* text : {"Reads each enquiry.", "Enquiry tracker", "Build this workflow"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    shell.picture().save(QString::fromStdString((fixtures::viewPictureFolder() / "dashboard-workspace.png").string()));
}

} // namespace
} // namespace skeinwell
