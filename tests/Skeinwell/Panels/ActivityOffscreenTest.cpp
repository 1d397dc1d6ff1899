#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QAccessible>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

// A real JPEG of one colour with a lighter band, so a picture shows which
// frame is which.
std::vector<std::uint8_t> activityViewJPEG(QColor colour, int width = 640, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = height / 3; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colour.lighter(170));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return {bytes.begin(), bytes.end()};
}

QQuickItem* activityViewItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& match)
{
    if (item == nullptr || !item->isVisible())
        return nullptr;
    if (match(item))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = activityViewItem(child, match))
            return found;
    return nullptr;
}

void activityViewItems(QQuickItem* item, const std::function<bool(QQuickItem*)>& match, std::vector<QQuickItem*>& found)
{
    if (item == nullptr || !item->isVisible())
        return;
    if (match(item))
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        activityViewItems(child, match, found);
}

std::vector<QQuickItem*> activityViewAccessible(fixtures::ShellOnFakes& shell, const QString& name)
{
    std::vector<QQuickItem*> found;
    activityViewItems(
        shell.window().contentItem(),
        [&](QQuickItem* item) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            return accessible && accessible->text(QAccessible::Name) == name;
        },
        found);
    return found;
}

bool activityViewShows(fixtures::ShellOnFakes& shell, const std::string& text)
{
    const auto texts = shell.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Runs the event loop and the model's executor until `done` holds
// (decoding and storage happen on other threads); fails after 10 s. The
// view is laid out before the first look: a list that has not built its
// cards yet has no pictures still loading either.
void activityViewWait(fixtures::ShellOnFakes& shell, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    shell.settle();
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the view did not settle";
        shell.platform.executor.runUntilIdle();
        shell.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    shell.settle();
}

// Every screenshot picture in the window has finished loading.
bool activityViewPicturesReady(QQuickWindow& window)
{
    std::vector<QQuickItem*> images;
    activityViewItems(
        window.contentItem(),
        [](QQuickItem* item) {
            return item->inherits("QQuickImage")
                && item->property("source").toString().startsWith("image://screenshot/");
        },
        images);
    return std::all_of(images.begin(), images.end(), [](QQuickItem* image) {
        // Loading is 2; Ready 1 and Error 3 are both final.
        return image->property("status").toInt() != 2;
    });
}

// A screenshot preview window is open. topLevelWindows() returns a new list
// on every call, so it is held once before it is walked.
bool activityViewPreviewShown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](QWindow* window) {
        return window->objectName() == QStringLiteral("screenshotPreview") && window->isVisible();
    });
}

void saveActivityViewPicture(const QImage& picture, const std::string& name)
{
    ASSERT_FALSE(picture.isNull());
    picture.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
}

// The history a previous run left: the observations, their automatic
// frames, and the state around them.
void activityViewScope(
    fixtures::ShellOnFakes& shell, const SavedState& state, const std::vector<AnalysisImage>& automatic)
{
    auto store = shell.platform.openStore();
    store->save(state);
    store->saveAutomaticImages(automatic);
}

SavedState activityViewHistory(int count)
{
    SavedState state;
    for (int i = 0; i < count; ++i) {
        Activity activity = fixtures::screenshotObservation(
            "obs-" + std::to_string(i), -60.0 * (count - i), 20, "Order " + std::to_string(1000 + i) + " - Shop admin");
        activity.samples = 1 + i % 2;
        state.recordObservation(activity, true, false, fixtures::screenshotEpoch);
    }
    return state;
}

class ActivityOffscreenTest : public ::testing::Test {
protected:
    void open(fixtures::ShellOnFakes& shell)
    {
        shell.launch();
        shell.resizeContent(1180, 760);
        shell.delegate->dashboard()->openPanel(QStringLiteral("Activity"));
        activityViewWait(shell, [&] { return activityViewPicturesReady(shell.window()); });
    }
    // The panel over 127 observations, as after a few minutes of work;
    // its list of cards.
    QQuickItem* openLongHistory(fixtures::ShellOnFakes& shell)
    {
        activityViewScope(shell, activityViewHistory(127), {});
        open(shell);
        return cards(shell);
    }
    QQuickItem* cards(fixtures::ShellOnFakes& shell)
    {
        return activityViewItem(shell.window().contentItem(),
            [](QQuickItem* item) { return item->objectName() == QStringLiteral("activityCards"); });
    }
};

TEST_F(ActivityOffscreenTest, AnEmptyHistoryShowsTheHeaderAndTheEmptyText)
{
    fixtures::ShellOnFakes shell;
    open(shell);
    saveActivityViewPicture(shell.picture(), "activity-empty");
    for (const char* text : {"0 saved observations", "Newest 2,000 \u00B7 up to 7 days",
             "Your activity will appear here when you start observing."})
        EXPECT_TRUE(activityViewShows(shell, text)) << text;
    EXPECT_FALSE(activityViewShows(shell, "Ideas still being checked"));
}

TEST_F(ActivityOffscreenTest, CardsShowAttachedAndCapturedScreenshotsAndTheirButtons)
{
    fixtures::ShellOnFakes shell;
    const SavedState state = activityViewHistory(2);
    activityViewScope(
        shell, state, {fixtures::automaticFrame("frame-1", "obs-1", -50, 50, activityViewJPEG(QColor(40, 90, 160)))});
    open(shell);
    shell.model().setScreenshots({fixtures::attachedImage("mine", "obs-1", activityViewJPEG(QColor(150, 80, 40))),
        fixtures::attachedImage("broken", "obs-0")});
    activityViewWait(shell, [&] { return activityViewPicturesReady(shell.window()); });
    saveActivityViewPicture(shell.picture(), "activity-screenshots");

    EXPECT_TRUE(activityViewShows(shell, "2 saved observations"));
    EXPECT_TRUE(activityViewShows(shell, "Order 1001 - Shop admin"));
    EXPECT_TRUE(activityViewShows(shell, "Read captured text \u00B7 1 screen sample"));
    EXPECT_TRUE(activityViewShows(shell, "Read captured text \u00B7 2 screen samples"));
    EXPECT_EQ(activityViewAccessible(shell, "Preview screenshot").size(), 3u) << "the undecodable one too";
    EXPECT_EQ(activityViewAccessible(shell, "Remove").size(), 3u);
    EXPECT_EQ(activityViewAccessible(shell, "Delete this observation").size(), 2u);
    const auto attach = activityViewAccessible(shell, "Attach screenshot");
    ASSERT_EQ(attach.size(), 2u);
    EXPECT_TRUE(attach[0]->isEnabled());

    // Four attached anywhere disable attaching on every card.
    shell.model().setScreenshots({fixtures::attachedImage("a", "obs-0"), fixtures::attachedImage("b", "obs-0"),
        fixtures::attachedImage("c", "obs-1"), fixtures::attachedImage("d", "obs-1")});
    shell.settle();
    for (QQuickItem* button : activityViewAccessible(shell, "Attach screenshot"))
        EXPECT_FALSE(button->isEnabled());
}

TEST_F(ActivityOffscreenTest, ThePreviewIsADialogWindowThatEscapeAndDoneClose)
{
    fixtures::ShellOnFakes shell;
    activityViewScope(shell, activityViewHistory(1),
        {fixtures::automaticFrame("frame-1", "obs-0", -50, 50, activityViewJPEG(QColor(40, 90, 160)))});
    open(shell);
    shell.model().setScreenshots({fixtures::attachedImage("mine", "obs-0", activityViewJPEG(QColor(150, 80, 40)))});
    activityViewWait(shell, [&] { return activityViewPicturesReady(shell.window()); });

    struct Case {
        int thumbnail;
        const char* name;
        const char* title;
        const char* note;
        enum class Close { escape, done, windowManager } close;
    };
    const Case cases[] = {
        {0, "activity-preview-attached", "Attached screenshot",
            "Manually attached context \u00B7 not a verified frame from this observation.", Case::Close::escape},
        {1, "activity-preview-captured", "Captured screenshot",
            "Captured with this observation. Detected emails and secrets are masked.", Case::Close::done},
        {0, "activity-preview-attached", "Attached screenshot",
            "Manually attached context \u00B7 not a verified frame from this observation.", Case::Close::windowManager},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thumbnails = activityViewAccessible(shell, "Preview screenshot");
        ASSERT_EQ(thumbnails.size(), 2u);
        QMetaObject::invokeMethod(thumbnails[static_cast<std::size_t>(c.thumbnail)], "clicked");
        QQuickWindow* preview = nullptr;
        activityViewWait(shell, [&] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window->objectName() == QStringLiteral("screenshotPreview") && window->isVisible())
                    preview = qobject_cast<QQuickWindow*>(window);
            return preview != nullptr && activityViewPicturesReady(*preview);
        });
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->size(), QSize(740, 650));
        EXPECT_EQ(preview->flags() & Qt::Dialog, Qt::Dialog);
        EXPECT_EQ(preview->modality(), Qt::WindowModal);
        EXPECT_EQ(preview->transientParent(), &shell.window());
        EXPECT_EQ(preview->title().toStdString(), c.title);
        std::vector<std::string> texts;
        std::vector<QQuickItem*> textItems;
        activityViewItems(
            preview->contentItem(), [](QQuickItem* item) { return item->inherits("QQuickText"); }, textItems);
        for (QQuickItem* item : textItems)
            texts.push_back(item->property("text").toString().toStdString());
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.note), texts.end());
        saveActivityViewPicture(preview->grabWindow(), c.name);

        if (c.close == Case::Close::escape) {
            QTest::keyClick(preview, Qt::Key_Escape);
        } else if (c.close == Case::Close::windowManager) {
            preview->close();
        } else {
            QQuickItem* done = activityViewItem(preview->contentItem(), [](QQuickItem* item) {
                return item->inherits("QQuickButton") && item->property("text").toString() == QStringLiteral("Done");
            });
            ASSERT_NE(done, nullptr);
            QMetaObject::invokeMethod(done, "clicked");
        }
        activityViewWait(shell, [] { return !activityViewPreviewShown(); });
        EXPECT_FALSE(thumbnails[static_cast<std::size_t>(c.thumbnail)]->property("enlarged").toBool());
    }
}

TEST_F(ActivityOffscreenTest, AboveTwoHundredFiftyTheOldestIsLeftOutWithANote)
{
    fixtures::ShellOnFakes shell;
    activityViewScope(shell, activityViewHistory(251), {});
    open(shell);
    saveActivityViewPicture(shell.picture(), "activity-251");
    EXPECT_TRUE(activityViewShows(shell, "251 saved observations"));
    EXPECT_TRUE(activityViewShows(shell, "Latest 250 observations."));
    QQuickItem* list = cards(shell);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 250);
    shell.press(Qt::Key_Home);
    EXPECT_FALSE(activityViewShows(shell, "Order 1000 - Shop admin"));
    EXPECT_TRUE(activityViewShows(shell, "Order 1001 - Shop admin"));
}

TEST_F(ActivityOffscreenTest, CardsAreBuiltAsTheyScrollIntoViewAndKeepTheirOpenText)
{
    fixtures::ShellOnFakes shell;
    activityViewScope(shell, activityViewHistory(251), {});
    open(shell);
    // From the oldest card down.
    shell.press(Qt::Key_Home);
    std::vector<QQuickItem*> built;
    const auto builtCards = [&] {
        built.clear();
        activityViewItems(
            cards(shell), [](QQuickItem* item) { return item->property("activityID").isValid(); }, built);
        return built.size();
    };
    EXPECT_LT(builtCards(), 40u) << "only what the card shows, and a little more";

    // Open the first card's text, then Tab through 20 cards: each control
    // that takes the focus is scrolled into view, so the cards further down
    // are built and reached.
    const auto texts = activityViewAccessible(shell, "Read captured text \u00B7 2 screen samples");
    ASSERT_FALSE(texts.empty());
    QMetaObject::invokeMethod(texts[0], "clicked");
    shell.settle();
    QQuickItem* first = activityViewAccessible(shell, "Delete this observation").front();
    first->forceActiveFocus(Qt::TabFocusReason);
    // A frame is drawn between presses, as on screen: the list builds the
    // cards scrolled into view when it lays out.
    for (int press = 0; press < 60; ++press) {
        shell.press(Qt::Key_Tab);
        (void)shell.picture();
    }
    QQuickItem* focused = shell.window().activeFocusItem();
    ASSERT_NE(focused, nullptr);
    QQuickItem* card = focused;
    while (card != nullptr && !card->property("activityID").isValid())
        card = card->parentItem();
    ASSERT_NE(card, nullptr) << "the focus stays in the cards";
    EXPECT_EQ(card->property("activityID").toString(), QStringLiteral("obs-21")) << "three controls a card";
    EXPECT_TRUE(activityViewShows(shell, card->property("title").toString().toStdString()));

    // Back at the top, the first card is built again with its text open.
    shell.press(Qt::Key_Home);
    EXPECT_TRUE(activityViewShows(shell, "Order 1042 for the Berlin customer is waiting for review"));
}

TEST_F(ActivityOffscreenTest, ExampleDataHasNoDeleteButtonsAndNoScreenshotRows)
{
    fixtures::ShellOnFakes shell;
    open(shell);
    shell.model().setIsDemo(true);
    shell.settle();
    saveActivityViewPicture(shell.picture(), "activity-example");
    EXPECT_FALSE(activityViewShows(shell, "0 saved observations"));
    EXPECT_GT(cards(shell)->property("count").toInt(), 0);
    EXPECT_TRUE(activityViewAccessible(shell, "Delete this observation").empty());
    EXPECT_TRUE(activityViewAccessible(shell, "Attach screenshot").empty());
}

TEST_F(ActivityOffscreenTest, IdeasStillBeingCheckedKeepTheirAnswerAndCardsTheirDisclosureAcrossUpdates)
{
    fixtures::ShellOnFakes shell;
    SavedState state = activityViewHistory(2);
    TaskMemory::Record record;
    record.id = "task-1";
    record.current = fixtures::plainSuggestion("task-1", "Copy enquiries into the ledger");
    record.current.needsClarification = true;
    activityViewScope(shell, state, {});
    open(shell);
    state = shell.model().state();
    state.taskMemory = TaskMemory{};
    state.taskMemory->records.push_back(record);
    shell.model().setState(state);
    shell.settle();
    EXPECT_TRUE(activityViewShows(shell, "Ideas still being checked"));

    // Open the ideas, the first card's text and the idea's details; type
    // an answer.
    const auto groups = activityViewAccessible(shell, "Ideas still being checked");
    ASSERT_EQ(groups.size(), 1u);
    QMetaObject::invokeMethod(groups[0], "clicked");
    shell.settle();
    const auto texts = activityViewAccessible(shell, "Read captured text \u00B7 1 screen sample");
    ASSERT_EQ(texts.size(), 1u);
    QMetaObject::invokeMethod(texts[0], "clicked");
    shell.settle();
    EXPECT_TRUE(activityViewShows(shell, "Copy enquiries into the ledger"));
    saveActivityViewPicture(shell.picture(), "activity-ideas");
    QQuickItem* details = activityViewItem(shell.window().contentItem(),
        [](QQuickItem* item) { return item->property("recordID").toString() == QStringLiteral("task-1"); });
    ASSERT_NE(details, nullptr);
    details->setProperty("answer", QStringLiteral("Only paid invoices"));

    // A capture and a changed saved state: both are kept, not built again.
    SavedState next = shell.model().state();
    next.recordObservation(
        fixtures::screenshotObservation("obs-new", 0, 5, "A new window"), true, false, fixtures::screenshotEpoch);
    shell.model().setState(next);
    shell.settle();
    EXPECT_TRUE(activityViewShows(shell, "3 saved observations"));
    EXPECT_EQ(cards(shell)->property("count").toInt(), 3);
    EXPECT_TRUE(activityViewShows(shell, state.activities[0]->text)) << "the open disclosure stays open";
    QQuickItem* after = activityViewItem(shell.window().contentItem(),
        [](QQuickItem* item) { return item->property("recordID").toString() == QStringLiteral("task-1"); });
    EXPECT_EQ(after, details);
    EXPECT_EQ(details->property("answer").toString(), QStringLiteral("Only paid invoices"));
}

TEST_F(ActivityOffscreenTest, TheCardButtonsCallTheModelAndTabStartsAtTheFirstControl)
{
    fixtures::ShellOnFakes shell;
    activityViewScope(shell, activityViewHistory(2), {});
    open(shell);
    shell.model().setScreenshots({fixtures::attachedImage("mine", "obs-1", activityViewJPEG(QColor(150, 80, 40)))});
    shell.settle();

    QQuickItem* view = activityViewItem(shell.window().contentItem(),
        [](QQuickItem* item) { return item->objectName() == QStringLiteral("activityView"); });
    ASSERT_NE(view, nullptr);
    // The cards are children of the list in the order it built them: the
    // oldest card's button is found through its card.
    std::vector<QQuickItem*> deletes;
    for (QQuickItem* button : activityViewAccessible(shell, "Delete this observation")) {
        QQuickItem* card = button;
        while (card != nullptr && !card->property("activityID").isValid())
            card = card->parentItem();
        ASSERT_NE(card, nullptr);
        if (card->property("activityID").toString() == QStringLiteral("obs-0"))
            deletes.insert(deletes.begin(), button);
        else
            deletes.push_back(button);
    }
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(view->property("firstFocusable").value<QQuickItem*>(), deletes[0]);

    const auto removes = activityViewAccessible(shell, "Remove");
    ASSERT_EQ(removes.size(), 1u);
    QMetaObject::invokeMethod(removes[0], "clicked");
    activityViewWait(shell, [&] { return shell.model().screenshots().empty() && !shell.model().isRemovingData(); });
    QMetaObject::invokeMethod(deletes[0], "clicked");
    activityViewWait(shell, [&] { return shell.model().state().activities.size() == 1; });
    shell.settle();
    EXPECT_EQ(shell.model().state().activities[0].id(), "obs-1");
    EXPECT_TRUE(activityViewShows(shell, "1 saved observation"));
}

TEST_F(ActivityOffscreenTest, TheReviewSheetShowsRealThumbnailsThatOpenThePreview)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    shell.model().setScreenshots({fixtures::attachedImage("mine", "obs-a", activityViewJPEG(QColor(150, 80, 40)))});
    shell.delegate->dashboard()->setPendingAnalysis(AnalysisInput(
        {fixtures::screenshotObservation("obs-a", -120, 20), fixtures::screenshotObservation("obs-b", -60, 20)}));
    activityViewWait(shell, [&] { return activityViewPicturesReady(shell.window()); });
    saveActivityViewPicture(shell.picture(), "review-screenshots");

    const auto thumbnails = activityViewAccessible(shell, "Preview screenshot");
    ASSERT_EQ(thumbnails.size(), 1u);
    QQuickItem* picture
        = activityViewItem(thumbnails[0], [](QQuickItem* item) { return item->inherits("QQuickImage"); });
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->property("status").toInt(), 1) << "decoded";
    QMetaObject::invokeMethod(thumbnails[0], "clicked");
    activityViewWait(shell, [] { return activityViewPreviewShown(); });
    EXPECT_TRUE(thumbnails[0]->property("enlarged").toBool());
    EXPECT_TRUE(shell.delegate->dashboard()->hasPendingAnalysis()) << "the sheet stays under its preview";
}

// The card of observation `id`, while the list has built it.
QQuickItem* activityViewCard(QQuickItem* list, const QString& id)
{
    return activityViewItem(list, [&id](QQuickItem* item) { return item->property("activityID").toString() == id; });
}

// Whether all of `card` lies inside the list's visible height.
bool activityViewCardInView(QQuickItem* list, QQuickItem* card)
{
    if (list == nullptr || card == nullptr)
        return false;
    const QRectF shown = card->mapRectToItem(list, QRectF(0, 0, card->width(), card->height()));
    return shown.top() >= -0.5 && shown.bottom() <= list->height() + 0.5;
}

TEST_F(ActivityOffscreenTest, TheListOpensOnTheNewestCardAndTheKeysReachBothEnds)
{
    fixtures::ShellOnFakes shell;
    QQuickItem* list = openLongHistory(shell);
    ASSERT_NE(list, nullptr);
    saveActivityViewPicture(shell.picture(), "activity-127-newest");

    EXPECT_TRUE(activityViewCardInView(list, activityViewCard(list, QStringLiteral("obs-126"))));
    EXPECT_TRUE(list->property("atYEnd").toBool());

    // The keys work with the focus anywhere in the panel ("Done" has it).
    shell.press(Qt::Key_Home);
    EXPECT_TRUE(list->property("atYBeginning").toBool());
    EXPECT_TRUE(activityViewShows(shell, "127 saved observations"));
    EXPECT_NE(activityViewCard(list, QStringLiteral("obs-0")), nullptr);
    const double top = list->property("contentY").toDouble();
    shell.press(Qt::Key_PageDown);
    const double paged = list->property("contentY").toDouble();
    EXPECT_GT(paged, top + list->height() / 2);
    shell.press(Qt::Key_PageUp);
    EXPECT_LT(list->property("contentY").toDouble(), paged);
    shell.press(Qt::Key_End);
    EXPECT_TRUE(list->property("atYEnd").toBool());
    EXPECT_TRUE(activityViewCardInView(list, activityViewCard(list, QStringLiteral("obs-126"))));

    // The wheel moves the list up and brings it back to the newest card.
    const QPointF scene = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const auto wheel = [&](int steps, int delta) {
        for (int step = 0; step < steps; ++step) {
            QWheelEvent event(
                scene, scene, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&shell.window(), &event);
            shell.settle();
        }
    };
    const double end = list->property("contentY").toDouble();
    wheel(10, 120);
    EXPECT_LE(list->property("contentY").toDouble(), end - 10 * list->parentItem()->property("wheelStep").toDouble());
    wheel(10, -120);
    EXPECT_TRUE(list->property("atYEnd").toBool());
}

TEST_F(ActivityOffscreenTest, OpeningTheLastCardsTextKeepsTheCardInView)
{
    fixtures::ShellOnFakes shell;
    QQuickItem* list = openLongHistory(shell);
    ASSERT_NE(list, nullptr);
    QQuickItem* last = activityViewCard(list, QStringLiteral("obs-126"));
    ASSERT_NE(last, nullptr);
    QQuickItem* read = activityViewItem(last, [](QQuickItem* item) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        return accessible && accessible->text(QAccessible::Name).startsWith(QStringLiteral("Read captured text"));
    });
    ASSERT_NE(read, nullptr);
    const double before = list->property("contentY").toDouble();
    QMetaObject::invokeMethod(read, "clicked");
    shell.settle();
    (void)shell.picture();
    shell.settle();
    saveActivityViewPicture(shell.picture(), "activity-127-last-open");

    EXPECT_EQ(activityViewCard(list, QStringLiteral("obs-126")), last) << "the card is kept, not rebuilt";
    EXPECT_TRUE(last->property("textShown").toBool());
    EXPECT_TRUE(activityViewCardInView(list, last));
    EXPECT_GE(list->property("contentY").toDouble(), before) << "the list never jumps back";
    EXPECT_TRUE(activityViewShows(shell, "Order 1042 for the Berlin customer is waiting for review"));
    shell.press(Qt::Key_End);
    EXPECT_TRUE(list->property("atYEnd").toBool());
    EXPECT_TRUE(activityViewCardInView(list, last));
}

// Screens of one window in a row read as a run: each later card says what
// is new on it, and a screen reader tells the cards apart by name.
TEST_F(ActivityOffscreenTest, ScreensOfOneWindowInARowReadAsARun)
{
    const struct {
        const char* id;
        const char* title;
        const char* text;
    } screens[] = {
        {"obs-0", "Order 1042 - Shop admin", "Order 1042\nWaiting for review"},
        {"obs-1", "Order 1042 - Shop admin", "Order 1042\nWaiting for review\nShipped to Berlin"},
        {"obs-2", "Order 1042 - Shop admin", "Order 1042\nShipped to Berlin"},
        {"obs-3", "Inbox - Mail", "Order 1042\nShipped to Berlin"},
    };
    SavedState state;
    double offset = -40;
    for (const auto& screen : screens) {
        Activity activity = fixtures::screenshotObservation(screen.id, offset, 5, screen.title);
        activity.text = screen.text;
        state.recordObservation(activity, true, true, fixtures::screenshotEpoch);
        offset += 10;
    }
    fixtures::ShellOnFakes shell;
    activityViewScope(shell, state, {});
    open(shell);
    QQuickItem* list = cards(shell);
    ASSERT_NE(list, nullptr);
    saveActivityViewPicture(shell.picture(), "activity-runs");

    const struct {
        const char* id;
        const char* line;
    } expected[] = {
        {"obs-0", ""},
        {"obs-1", "New: Shipped to Berlin"},
        {"obs-2", "Same window, no new text"},
        {"obs-3", ""},
    };
    std::set<QString> names;
    for (int index = 0; index < static_cast<int>(std::size(expected)); ++index) {
        const auto& row = expected[index];
        SCOPED_TRACE(row.id);
        // Only a card in view is built and shown.
        constexpr int containMode = 4; // ListView.Contain
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, containMode));
        shell.settle();
        QQuickItem* card = activityViewCard(list, QString::fromUtf8(row.id));
        ASSERT_NE(card, nullptr);
        // Only a shown line is found.
        QQuickItem* line = activityViewItem(
            card, [](QQuickItem* item) { return item->objectName() == QStringLiteral("runLine"); });
        EXPECT_EQ(line ? line->property("text").toString().toStdString() : std::string(), row.line);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(accessible, nullptr);
        names.insert(accessible->text(QAccessible::Name));
    }
    EXPECT_EQ(names.size(), std::size(expected)) << "every card has a name of its own";
}

} // namespace
} // namespace skeinwell
