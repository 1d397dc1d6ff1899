#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

TaskMemory::Record deferredViewRecord(std::string id, std::string title)
{
    TaskMemory::Record record;
    record.id = id;
    record.current = fixtures::plainSuggestion(std::move(id), std::move(title));
    return record;
}

ResearchedSetup deferredViewGuide(std::string platform, std::string heading, std::string line)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.platform = std::move(platform);
    guide.runPlan.reset();
    guide.steps[0].heading = std::move(heading);
    guide.steps[0].lines = {std::move(line)};
    return guide;
}

TEST(DeferredOffscreenTest, EachFormDrawsItsTextsWithMoreInfoOpen)
{
    std::vector<std::string> retried;
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    access.retrySetupGuide = [&retried](AppModel&, const Opportunity& item, std::string question, std::string answer) {
        retried.push_back(item.id + "|" + question + "|" + answer);
    };
    fixtures::ShellOnFakes shell;
    shell.launch({}, std::move(access));
    shell.resizeContent(1040, 620);

    TaskMemory::Record asking = deferredViewRecord("task-q", "Enquiries to the tracker");
    asking.current.researchedSetup = fixtures::readyGuide();
    asking.current.researchedSetup->question = "Which sheet holds the enquiries?";
    TaskMemory::Record shortcut = deferredViewRecord("task-s", "Invoices by hand");
    shortcut.current.researchedSetup = deferredViewGuide("Spreadsheet", "Sort the sheet", "Sort by date.");
    TaskMemory::Record retry = deferredViewRecord("task-r", "Weekly report");
    retry.current.researchedSetup = fixtures::readyGuide();
    retry.current.researchedSetup->blocker = "  Needs an API plan. ";
    TaskMemory::ArchivedRevision earlier;
    earlier.id = "task-r";
    earlier.current = fixtures::plainSuggestion("task-r", "Weekly report");
    earlier.current.researchedSetup = deferredViewGuide("Make", "Open the scenario", "Run it once.");
    retry.history = std::vector{earlier};
    SavedState state = shell.model().state();
    state.taskMemory = TaskMemory{};
    state.taskMemory->records = {asking, shortcut, retry};
    shell.model().setState(std::move(state));

    QQmlEngine* engine = qmlEngine(&shell.window());
    ASSERT_NE(engine, nullptr);
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport Skeinwell\nRectangle { color: Theme.observeSurface; width: 520; height: 300\n"
                      "property alias details: details\n"
                      "DeferredWorkflowDetails { id: details; x: 10; y: 10; width: 500; dashboard: null; recordID: \"\" } }",
        QUrl());
    const struct {
        const char* form;
        const char* id;
        const char* title;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    } cases[] = {
        {"question", "task-q", "Enquiries to the tracker",
            {"An automation hasn\u2019t been confirmed for this task yet.", "Which sheet holds the enquiries?",
                "Check guide"},
            {"Check guide again"}},
        {"shortcut", "task-s", "Invoices by hand",
            {"This is a shortcut. It still needs you to do the work.", "Sort the sheet", "Sort by date."},
            {"Check guide", "Check guide again"}},
        {"retry", "task-r", "Weekly report", {"Needs an API plan.", "Earlier guide", "Check guide again"},
            {"Check guide"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.form);
        std::unique_ptr<QObject> object(component.create());
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        auto* frame = qobject_cast<QQuickItem*>(object.get());
        auto* details = object->property("details").value<QObject*>();
        details->setProperty("dashboard", QVariant::fromValue(shell.delegate->dashboard()));
        details->setProperty("recordID", QString::fromUtf8(entry.id));
        frame->setParentItem(shell.window().contentItem());
        frame->setZ(1000);
        shell.settle();

        QQuickItem* moreInfo = shell.accessibleItem(QStringLiteral("More info about ") + QString::fromUtf8(entry.title));
        ASSERT_NE(moreInfo, nullptr);
        QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier,
            moreInfo->mapToScene(QPointF(20, moreInfo->height() / 2)).toPoint());
        shell.settle();
        const auto texts = shell.visibleTexts();
        for (const std::string& text : entry.shown)
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        for (const std::string& text : entry.absent)
            EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        const QImage picture = shell.picture();
        picture.save(QString::fromStdString(
            (fixtures::viewPictureFolder() / (std::string("deferred-") + entry.form + ".png")).string()));

        if (std::string(entry.form) == "retry") {
            QQuickItem* again = shell.accessibleItem(QStringLiteral("Check guide again"));
            ASSERT_NE(again, nullptr);
            QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier,
                again->mapToScene(QPointF(again->width() / 2, again->height() / 2)).toPoint());
            shell.settle();
            EXPECT_EQ(retried, std::vector<std::string>{"task-r||"});
        }
    }
}

TEST(DeferredOffscreenTest, CheckGuideAgainWaitsWhileTheModelPreparesAGuide)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1040, 620);
    TaskMemory::Record retry = deferredViewRecord("task-r", "Weekly report");
    retry.current.researchedSetup = fixtures::readyGuide();
    retry.current.researchedSetup->blocker = "Needs an API plan.";
    SavedState state = shell.model().state();
    state.taskMemory = TaskMemory{};
    state.taskMemory->records = {retry};
    shell.model().setState(std::move(state));

    QQmlComponent component(qmlEngine(&shell.window()));
    component.setData("import QtQuick\nimport Skeinwell\nDeferredWorkflowDetails { width: 500; recordID: \"task-r\" }",
        QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("dashboard"), QVariant::fromValue(shell.delegate->dashboard())}}));
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(object.get())->setParentItem(shell.window().contentItem());
    shell.settle();
    QQuickItem* moreInfo = shell.accessibleItem(QStringLiteral("More info about Weekly report"));
    ASSERT_NE(moreInfo, nullptr);
    QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier,
        moreInfo->mapToScene(QPointF(20, moreInfo->height() / 2)).toPoint());
    shell.settle();
    QQuickItem* again = shell.accessibleItem(QStringLiteral("Check guide again"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->isEnabled());

    // The model's own preparation: the button waits for it, then comes back.
    QTest::mouseClick(&shell.window(), Qt::LeftButton, Qt::NoModifier,
        again->mapToScene(QPointF(again->width() / 2, again->height() / 2)).toPoint());
    shell.settle();
    ASSERT_TRUE(shell.model().setupResearchInProgress());
    EXPECT_FALSE(again->isEnabled());
    shell.platform.pumpUntil([&] { return !shell.model().setupResearchInProgress(); });
    shell.settle();
    again = shell.accessibleItem(QStringLiteral("Check guide again"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
}

} // namespace
} // namespace skeinwell
