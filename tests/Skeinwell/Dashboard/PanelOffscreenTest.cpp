#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/WorkflowListPresenter.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

void savePanelPicture(fixtures::ShellOnFakes& shell, const std::string& name)
{
    const QImage picture = shell.picture();
    ASSERT_FALSE(picture.isNull()) << name;
    picture.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
}

bool panelTextShown(const fixtures::ShellOnFakes& shell, const std::string& text)
{
    const auto texts = shell.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The first visible item named `name`, in tree order.
QQuickItem* namedItem(QQuickItem* item, const QString& name)
{
    if (item == nullptr || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = namedItem(child, name))
            return found;
    return nullptr;
}

bool insideItem(const QQuickItem* item, const QQuickItem* ancestor)
{
    for (; item != nullptr; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

void sendPanelMouse(fixtures::ShellOnFakes& shell, QEvent::Type type, QPointF scene)
{
    const QPoint at = scene.toPoint();
    if (type == QEvent::MouseButtonPress)
        QTest::mousePress(&shell.window(), Qt::LeftButton, Qt::NoModifier, at);
    else if (type == QEvent::MouseButtonRelease)
        QTest::mouseRelease(&shell.window(), Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseMove(&shell.window(), at);
    shell.settle();
}

void clickPanelAt(fixtures::ShellOnFakes& shell, QPointF scene)
{
    QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier, scene.toPoint());
    shell.settle();
}

void publishSuggestions(AppModel& model, const std::vector<std::string>& ids)
{
    SavedState state = model.state();
    AnalysisResult result;
    for (const std::string& id : ids)
        result.opportunities.push_back(fixtures::recipeSuggestion(id, "Suggestion " + id));
    state.result = std::move(result);
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    model.setState(std::move(state));
}

// The shell at 1040 × 620 with `panel` open.
DashboardState& launchWithPanel(fixtures::ShellOnFakes& shell, const QString& panel)
{
    shell.launch();
    shell.resizeContent(1040, 620);
    DashboardState& dashboard = *shell.delegate->dashboard();
    dashboard.openPanel(panel);
    shell.settle();
    return dashboard;
}

TEST(PanelOffscreenTest, TheCardSizesItselfFromTheAreaForEachPanel)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    const struct {
        int width;
        int height;
        QSizeF card;
    } sizes[] = {{1040, 620, {740, 572}}, {2000, 1200, {740, 620}}};
    // A text each panel's own content shows; Activity's content is its own
    // view's concern.
    const struct {
        const char* panel;
        const char* shows;
    } panels[] = {
        {"Activity", nullptr},
        {"Settings", "Exclude apps"},
        {"Diagnostics", "AI proposals below are unverified. They are saved locally with this report and expire with it."},
    };
    for (const auto& size : sizes) {
        shell.resizeContent(size.width, size.height);
        for (const auto& [panel, shows] : panels) {
            const std::string name
                = std::string("utility-") + panel + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(name);
            shell.delegate->dashboard()->openPanel(QString::fromUtf8(panel));
            shell.settle();
            QQuickItem* card = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"));
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->size(), size.card);
            const QQuickItem* layer = card->parentItem();
            EXPECT_EQ(layer->size(), QSizeF(size.width, size.height));
            EXPECT_EQ(card->position(), QPointF((size.width - size.card.width()) / 2, (size.height - size.card.height()) / 2));
            EXPECT_TRUE(panelTextShown(shell, panel));
            EXPECT_TRUE(panelTextShown(shell, "Done"));
            if (shows != nullptr) {
                EXPECT_TRUE(panelTextShown(shell, shows));
                // The content fills the card's width inside its padding.
                const QQuickItem* content = namedItem(card, QStringLiteral("utilityContent"));
                ASSERT_NE(content, nullptr);
                auto* loaded = content->property("item").value<QQuickItem*>();
                ASSERT_NE(loaded, nullptr);
                const QRectF drawn = loaded->mapRectToItem(card, loaded->boundingRect());
                EXPECT_EQ(drawn.left(), 24);
                EXPECT_GT(drawn.width(), size.card.width() - 2 * 24 - 20);
                EXPECT_LE(drawn.right(), size.card.width() - 24);
            }
            savePanelPicture(shell, name);
            shell.delegate->dashboard()->closePanel();
        }
    }
}

TEST(PanelOffscreenTest, DraggingTheTitleMovesTheCardToTheLimitAndKeepsItsContent)
{
    fixtures::ShellOnFakes shell;
    DashboardState& dashboard = launchWithPanel(shell, QStringLiteral("Activity"));
    QQuickItem* handle = namedItem(shell.window().contentItem(), QStringLiteral("utilityDragHandle"));
    QQuickItem* card = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"));
    QQuickItem* content = namedItem(shell.window().contentItem(), QStringLiteral("utilityContent"));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(content, nullptr);
    const QPointF start = handle->mapToScene(QPointF(20, handle->height() / 2));
    const QPointF startCard = card->position();

    sendPanelMouse(shell, QEvent::MouseButtonPress, start);
    for (int step = 1; step <= 20; ++step)
        sendPanelMouse(shell, QEvent::MouseMove, start + QPointF(50.0 * step, 0));
    EXPECT_EQ(dashboard.utilityDrag(), QSizeF(1000, 0));
    EXPECT_EQ(card->position(), startCard + QPointF(138, 0));
    sendPanelMouse(shell, QEvent::MouseButtonRelease, start + QPointF(1000, 0));

    EXPECT_EQ(dashboard.utilityDrag(), QSizeF(0, 0));
    EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Activity")), QSizeF(138, 0));
    EXPECT_EQ(card->position(), startCard + QPointF(138, 0));
    EXPECT_EQ(card->x() + card->width(), 1040 - 12);
    EXPECT_EQ(namedItem(shell.window().contentItem(), QStringLiteral("utilityContent")), content);
    savePanelPicture(shell, "utility-dragged-to-the-limit");
}

// Hands the pointer's grab to `taker` in the middle of a drag, as an item
// that takes the pointer for itself does.
void takePointerGrab(fixtures::ShellOnFakes& shell, QObject* taker, QPointF scene)
{
    QMouseEvent move(QEvent::MouseMove, scene, scene, shell.window().mapToGlobal(scene), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    move.setExclusiveGrabber(move.point(0), taker);
    shell.settle();
}

// Only a drag that ends stores where the card was left; a drag whose pointer
// is taken away is cancelled: the card goes back where it was, the stored
// offset stays, and the button's release afterwards changes nothing.
TEST(PanelOffscreenTest, OnlyADragThatEndsStoresTheOffset)
{
    const struct {
        const char* name;
        bool cancelled;
        QSizeF stored;
    } cases[] = {
        {"released", false, QSizeF(50, 0)},
        {"cancelled", true, QSizeF(-50, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ShellOnFakes shell;
        shell.launch();
        shell.resizeContent(1040, 620);
        DashboardState& dashboard = *shell.delegate->dashboard();
        dashboard.setUtilityPosition(UtilityPanel::activity, QSizeF(-50, 0));
        dashboard.openPanel(QStringLiteral("Activity"));
        shell.settle();
        QQuickItem* handle = namedItem(shell.window().contentItem(), QStringLiteral("utilityDragHandle"));
        QQuickItem* card = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"));
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(card, nullptr);
        const QPointF startCard = card->position();
        const QPointF start = handle->mapToScene(QPointF(20, handle->height() / 2));

        sendPanelMouse(shell, QEvent::MouseButtonPress, start);
        for (int step = 1; step <= 10; ++step)
            sendPanelMouse(shell, QEvent::MouseMove, start + QPointF(10.0 * step, 0));
        ASSERT_EQ(dashboard.utilityDrag(), QSizeF(100, 0));
        EXPECT_EQ(card->position(), startCard + QPointF(100, 0));

        if (c.cancelled) {
            takePointerGrab(shell, namedItem(card, QStringLiteral("utilityCardBackground")), start + QPointF(100, 0));
            EXPECT_EQ(dashboard.utilityDrag(), QSizeF(0, 0));
            EXPECT_EQ(card->position(), startCard);
        }
        sendPanelMouse(shell, QEvent::MouseButtonRelease, start + QPointF(100, 0));

        EXPECT_EQ(dashboard.utilityDrag(), QSizeF(0, 0));
        EXPECT_EQ(dashboard.utilityPosition(QStringLiteral("Activity")), c.stored);
        EXPECT_EQ(card->position(), QPointF((1040 - card->width()) / 2 + c.stored.width(), startCard.y()));
    }
}

TEST(PanelOffscreenTest, OnlyTheScrimAndEscapeCloseAndTabStaysInTheCard)
{
    fixtures::ShellOnFakes shell;
    DashboardState& dashboard = launchWithPanel(shell, QStringLiteral("Settings"));
    QQuickItem* card = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"));
    ASSERT_NE(card, nullptr);

    clickPanelAt(shell, card->mapToScene(QPointF(card->width() / 2, card->height() - 20)));
    EXPECT_EQ(dashboard.utility(), UtilityPanel::settings);

    for (int step = 0; step < 6; ++step) {
        shell.press(Qt::Key_Tab);
        EXPECT_TRUE(insideItem(shell.window().activeFocusItem(), card)) << "after " << step + 1 << " Tab";
    }

    clickPanelAt(shell, card->parentItem()->mapToScene(QPointF(5, 5)));
    EXPECT_EQ(dashboard.utility(), std::nullopt);
    EXPECT_EQ(shell.model().selectedTab(), "Overview");

    dashboard.openPanel(QStringLiteral("Diagnostics"));
    shell.settle();
    shell.press(Qt::Key_Escape);
    EXPECT_EQ(dashboard.utility(), std::nullopt);
    EXPECT_EQ(shell.model().selectedTab(), "Overview");
}

// The item with the keyboard focus after each of `presses` Tab (or Backtab)
// presses, until the focus is back on `start`; fails the test when it leaves
// `card` or does not come back.
std::vector<QQuickItem*> panelTabCycle(fixtures::ShellOnFakes& shell, QQuickItem* card, QQuickItem* start, bool forward)
{
    std::vector<QQuickItem*> visited;
    for (int press = 0; press < 80; ++press) {
        QTest::keyClick(&shell.window(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
        shell.settle();
        QQuickItem* focused = shell.window().activeFocusItem();
        if (!insideItem(focused, card)) {
            ADD_FAILURE() << "the focus left the card after " << press + 1 << " presses";
            return visited;
        }
        if (focused == start)
            return visited;
        visited.push_back(focused);
    }
    ADD_FAILURE() << "the focus never came back";
    return visited;
}

// Whether `next` comes after `previous` as the content is read: further
// down, or on the same line further right.
bool panelComesAfter(const QQuickItem* previous, const QQuickItem* next)
{
    const QRectF a = previous->mapRectToScene(previous->boundingRect());
    const QRectF b = next->mapRectToScene(next->boundingRect());
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    return sameLine ? b.left() >= a.right() : b.top() >= a.bottom();
}

TEST(PanelOffscreenTest, TabGoesFromDoneThroughTheContentInOrderAndBack)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1040, 620);
    DashboardState& dashboard = *shell.delegate->dashboard();
    const struct {
        const char* panel;
        std::size_t atLeast; // controls in the content
    } cases[] = {{"Settings", 6}, {"Diagnostics", 0}};
    for (const auto& [panel, atLeast] : cases) {
        SCOPED_TRACE(panel);
        dashboard.openPanel(QString::fromUtf8(panel));
        shell.settle();
        QQuickItem* card = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"));
        QQuickItem* content = namedItem(shell.window().contentItem(), QStringLiteral("utilityContent"));
        ASSERT_NE(card, nullptr);
        QQuickItem* done = shell.window().activeFocusItem();
        ASSERT_EQ(done, shell.accessibleItem(QStringLiteral("Done")));

        const std::vector<QQuickItem*> forward = panelTabCycle(shell, card, done, true);
        EXPECT_GE(forward.size(), atLeast);
        for (std::size_t at = 0; at < forward.size(); ++at) {
            EXPECT_TRUE(insideItem(forward[at], content)) << at;
            EXPECT_EQ(std::count(forward.begin(), forward.end(), forward[at]), 1) << at;
            if (at > 0) {
                EXPECT_TRUE(panelComesAfter(forward[at - 1], forward[at])) << at;
            }
        }
        const std::vector<QQuickItem*> backward = panelTabCycle(shell, card, done, false);
        EXPECT_TRUE(std::equal(backward.begin(), backward.end(), forward.rbegin(), forward.rend()));
        dashboard.closePanel();
        shell.settle();
    }
}

TEST(PanelOffscreenTest, TabFromDoneGoesToTheControlTheContentNamesFirst)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1040, 620);
    QQmlComponent content(qmlEngine(&shell.window()));
    content.setData("import QtQuick\nimport Skeinwell\nColumn {\n"
                    "    property Item firstFocusable: named.enabled ? named : null\n"
                    "    TavrinButton { text: \"Earlier\" }\n"
                    "    TavrinButton { id: named; text: \"Named\" }\n"
                    "}",
        QUrl());
    ASSERT_TRUE(content.isReady()) << content.errorString().toStdString();
    DashboardState& dashboard = *shell.delegate->dashboard();
    dashboard.openPanel(QStringLiteral("Settings"));
    shell.settle();
    QQuickItem* overlay = namedItem(shell.window().contentItem(), QStringLiteral("utilityCard"))->parentItem();
    overlay->setProperty("activityContent", QVariant::fromValue(&content));
    dashboard.openPanel(QStringLiteral("Activity"));
    shell.settle();
    QQuickItem* done = shell.window().activeFocusItem();
    QQuickItem* named = shell.accessibleItem(QStringLiteral("Named"));
    ASSERT_NE(named, nullptr);

    QTest::keyClick(&shell.window(), Qt::Key_Tab);
    EXPECT_EQ(shell.window().activeFocusItem(), named);
    // Without a named control Tab takes the content as it is laid out.
    named->setEnabled(false);
    done->forceActiveFocus();
    QTest::keyClick(&shell.window(), Qt::Key_Tab);
    EXPECT_EQ(shell.window().activeFocusItem(), shell.accessibleItem(QStringLiteral("Earlier")));
}

TEST(PanelOffscreenTest, EscapeClosesTheSheetAboveTheCardFirst)
{
    const struct {
        const char* above;
        void (*open)(DashboardState&);
        bool (*stillOpen)(const DashboardState&);
    } cases[] = {
        {"review sheet", [](DashboardState& d) { d.setPendingAnalysis(AnalysisInput{}); },
            [](const DashboardState& d) { return d.hasPendingAnalysis(); }},
        {"delete confirmation", [](DashboardState& d) { d.setShowClear(true); },
            [](const DashboardState& d) { return d.showClear(); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.above);
        fixtures::ShellOnFakes shell;
        DashboardState& dashboard = launchWithPanel(shell, QStringLiteral("Settings"));
        entry.open(dashboard);
        shell.settle();
        ASSERT_TRUE(entry.stillOpen(dashboard));

        QTest::keyClick(&shell.window(), Qt::Key_Escape);
        shell.settle();
        EXPECT_FALSE(entry.stillOpen(dashboard));
        EXPECT_EQ(dashboard.utility(), UtilityPanel::settings);

        QTest::keyClick(&shell.window(), Qt::Key_Escape);
        shell.settle();
        EXPECT_EQ(dashboard.utility(), std::nullopt);
    }
}

TEST(PanelOffscreenTest, TheListAndWorkspaceFollowTheResultAndTheChoice)
{
    std::vector<DashboardModelAccess::ResearchReply> replies;
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    access.researchSetup = [&replies](AppModel&, const Opportunity&, std::string, std::string, bool,
                               DashboardModelAccess::ResearchReply reply) { replies.push_back(std::move(reply)); };
    fixtures::ShellOnFakes shell;
    shell.launch({}, std::move(access));
    shell.resizeContent(1040, 620);
    EXPECT_TRUE(panelTextShown(shell, "Example workflow"));
    EXPECT_NE(namedItem(shell.window().contentItem(), QStringLiteral("exampleWorkflowWorkspace")), nullptr);
    savePanelPicture(shell, "workflows-example");

    publishSuggestions(shell.model(), {"A", "B", "C"});
    // The list shows a new result's rows one per pass of the GUI thread.
    shell.platform.executor.runUntilIdle();
    shell.settle();
    EXPECT_FALSE(panelTextShown(shell, "Example workflow"));
    for (const char* title : {"Suggestion A", "Suggestion B", "Suggestion C"})
        EXPECT_NE(shell.accessibleItem(QString::fromUtf8(title)), nullptr) << title;
    savePanelPicture(shell, "workflows-three-suggestions");

    const auto workspace = [&shell] {
        shell.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QPointer<QQuickItem>(namedItem(shell.window().contentItem(), QStringLiteral("workflowWorkspace")));
    };
    const QPointer<QQuickItem> firstA = workspace();
    ASSERT_TRUE(firstA);
    const auto presenterOf = [](const QQuickItem* item) {
        return item->property("presenter").value<WorkflowWorkspacePresenter*>();
    };
    ASSERT_NE(presenterOf(firstA), nullptr);
    EXPECT_EQ(presenterOf(firstA)->input().item.id, "A");
    WorkspaceActions* actions = presenterOf(firstA)->actions();
    ASSERT_NE(actions, nullptr);
    int received = 0;
    actions->researchSetup("", "", false, {}, [&received](DashboardModelAccess::ResearchOutcome) { ++received; });

    shell.delegate->dashboard()->setSelectedWorkflowID("B");
    const QPointer<QQuickItem> b = workspace();
    ASSERT_TRUE(b);
    EXPECT_FALSE(firstA);
    ASSERT_EQ(replies.size(), 1U);
    replies[0](DashboardModelAccess::ResearchOutcome{fixtures::readyGuide(), ""});
    EXPECT_EQ(received, 0);

    shell.delegate->dashboard()->setSelectedWorkflowID("A");
    const QPointer<QQuickItem> secondA = workspace();
    ASSERT_TRUE(secondA);
    EXPECT_FALSE(b);
    // The same id in a new result: the workspace is kept and updated.
    SavedState state = shell.model().state();
    state.result->opportunities[0].title = "Renamed A";
    shell.model().setState(std::move(state));
    EXPECT_EQ(workspace(), secondA);
    EXPECT_EQ(presenterOf(secondA)->input().item.title, "Renamed A");
    EXPECT_TRUE(panelTextShown(shell, "Renamed A"));
}

} // namespace
} // namespace skeinwell
