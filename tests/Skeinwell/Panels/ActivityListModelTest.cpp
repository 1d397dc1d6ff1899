#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QVariantList>
#include <QVariantMap>

#include "Skeinwell/Panels/ActivityListModel.hpp"
#include "Skeinwell/Components/ScreenshotImageProvider.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

SharedActivity listedObservation(const std::string& id, std::int64_t samples = 1)
{
    Activity activity = fixtures::storedObservation(
        id, "2026-12-14T09:05:00Z", "Ledger", "org.example.ledger", "Invoices " + id, "Invoice " + id);
    activity.samples = samples;
    return SharedActivity(std::move(activity));
}

std::vector<SharedActivity> listedHistory(int first, int count)
{
    std::vector<SharedActivity> history;
    for (int i = first; i < first + count; ++i)
        history.push_back(listedObservation("obs-" + std::to_string(i)));
    return history;
}

// Every structural signal of a model, as text, so a table can say exactly
// what an update may do to the rows.
class ListChanges {
public:
    explicit ListChanges(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex&, int first, int last) { add("insert", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
            [this](const QModelIndex&, int first, int last) { add("remove", first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to) { add("change", from.row(), to.row()); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { m_seen.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { m_seen.push_back("move"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { m_seen.push_back("layout"); });
    }

    std::vector<std::string> take() { return std::exchange(m_seen, {}); }

private:
    void add(const char* what, int first, int last)
    {
        m_seen.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    }

    std::vector<std::string> m_seen;
};

std::vector<std::string> listedIDs(const ActivityListModel& list)
{
    std::vector<std::string> ids;
    for (int row = 0; row < list.rowCount(); ++row)
        ids.push_back(list.data(list.index(row), ActivityListModel::activityIDRole).toString().toStdString());
    return ids;
}

TEST(ActivityListModelTest, UpdatesChangeOnlyTheRowsWhoseObservationChanged)
{
    struct Case {
        const char* name;
        std::vector<SharedActivity> next;
        std::vector<AnalysisImage> attached;
        std::vector<std::string> changes;
    };
    // Each case starts from obs-0 … obs-3.
    const std::vector<SharedActivity> start = listedHistory(0, 4);
    auto with = [&](auto edit) {
        std::vector<SharedActivity> history = start;
        edit(history);
        return history;
    };
    const std::vector<Case> cases = {
        {"the same list again", start, {}, {}},
        {"a capture", with([](auto& h) { h.push_back(listedObservation("obs-4")); }), {}, {"insert 4-4"}},
        {"a merged repeat", with([](auto& h) { h[2] = listedObservation("obs-2", 2); }), {}, {"change 2-2"}},
        {"an equal copy of an entry", with([](auto& h) { h[2] = listedObservation("obs-2"); }), {}, {}},
        {"pruning", with([](auto& h) { h.erase(h.begin(), h.begin() + 2); }), {}, {"remove 0-1"}},
        {"a deletion and a capture", with([](auto& h) {
             h.erase(h.begin() + 1);
             h.push_back(listedObservation("obs-4"));
         }),
            {}, {"remove 1-1", "insert 3-3"}},
        {"a screenshot attached", start, {fixtures::attachedImage("shot-1", "obs-3")}, {"change 3-3"}},
        {"a screenshot of an unlisted observation", start, {fixtures::attachedImage("shot-1", "obs-9")}, {}},
        {"everything gone", {}, {}, {"remove 0-3"}},
        // Never from the history, which keeps its order; rebuilt in one step.
        {"a new order", with([](auto& h) { std::swap(h[0], h[3]); }), {}, {"reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityListModel list("en_US", "UTC");
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.show(start, {}, {});
        ListChanges changes(list);
        list.show(c.next, c.attached, {});
        EXPECT_EQ(changes.take(), c.changes);
        std::vector<std::string> expected;
        for (const SharedActivity& entry : c.next)
            expected.push_back(entry.id());
        EXPECT_EQ(listedIDs(list), expected);
    }
}

// A run of one window: every card after the first says it continues the
// window above and what is new on it; deleting the first card of a run
// makes the next one start it.
TEST(ActivityListModelTest, ScreensOfOneWindowAreMarkedAsARun)
{
    const auto screen = [](const std::string& id, const std::string& title, const std::string& text) {
        return SharedActivity(
            fixtures::storedObservation(id, "2026-12-14T09:05:00Z", "Ledger", "org.example.ledger", title, text));
    };
    ActivityListModel model("en_US", "UTC");
    std::vector<SharedActivity> history = {screen("a", "Invoices", "INV-1"), screen("b", "Invoices", "INV-1\nINV-2"),
        screen("c", "Invoices", "INV-1\nINV-2"), screen("d", "Customers", "ACME")};
    model.show(history, {}, {});
    const auto runOf = [&model](int row) {
        return std::make_pair(model.data(model.index(row, 0), ActivityListModel::continuesRunRole).toBool(),
            model.data(model.index(row, 0), ActivityListModel::changedLineRole).toString().toStdString());
    };
    EXPECT_EQ(runOf(0), std::make_pair(false, std::string()));
    EXPECT_EQ(runOf(1), std::make_pair(true, std::string("INV-2")));
    EXPECT_EQ(runOf(2), std::make_pair(true, std::string()));
    EXPECT_EQ(runOf(3), std::make_pair(false, std::string()));

    ListChanges changes(model);
    history.erase(history.begin() + 1);
    model.show(history, {}, {});
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"remove 1-1", "change 1-1"}));
    EXPECT_EQ(runOf(1), std::make_pair(true, std::string("INV-2")));
}

TEST(ActivityListModelTest, AFullHistoryListsTheNewest250AndMovesByOneOnACapture)
{
    ActivityListModel list("en_US", "UTC");
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<SharedActivity> history = listedHistory(0, 2000);
    list.show(history, {}, {});
    ASSERT_EQ(list.rowCount(), 250);
    EXPECT_EQ(listedIDs(list).front(), "obs-1750");
    EXPECT_EQ(listedIDs(list).back(), "obs-1999");

    // The history is full: a capture drops the oldest entry of the history
    // and the listed window moves by one at both ends.
    ListChanges changes(list);
    history.erase(history.begin());
    history.push_back(listedObservation("obs-2000"));
    list.show(history, {}, {});
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"remove 0-0", "insert 249-249"}));
    EXPECT_EQ(listedIDs(list).front(), "obs-1751");
    EXPECT_EQ(listedIDs(list).back(), "obs-2000");

    // 251 → 250: the oldest listed row stays the one at position n − 250.
    list.show(listedHistory(0, 251), {}, {});
    EXPECT_EQ(listedIDs(list).front(), "obs-1");
    list.show(listedHistory(0, 250), {}, {});
    EXPECT_EQ(listedIDs(list).front(), "obs-0");
}

TEST(ActivityListModelTest, ACardShowsItsScreenshotsAttachedFirstWithCaptionsForCapturedFrames)
{
    ActivityListModel list("de_DE", "Europe/Berlin");
    AnalysisImage timeless = fixtures::automaticFrame("auto-2", "obs-0", 0);
    timeless.capturedAt.reset();
    const std::vector<AnalysisImage> attached
        = {fixtures::attachedImage("mine", "obs-0"), fixtures::attachedImage("other", "obs-1")};
    const std::vector<AnalysisImage> automatic = {fixtures::automaticFrame("auto-1", "obs-0", 0), timeless};
    list.show({listedObservation("obs-0", 3)}, attached, automatic);

    const QModelIndex row = list.index(0);
    // 09:05 UTC is 10:05 in Berlin in December.
    EXPECT_EQ(list.data(row, ActivityListModel::timeRole).toString().toStdString(), "14.12.2026, 10:05");
    EXPECT_EQ(list.data(row, ActivityListModel::samplesTitleRole).toString().toStdString(),
        "Read captured text \u00B7 3 screen samples");
    const QVariantList shots = list.data(row, ActivityListModel::screenshotsRole).toList();
    ASSERT_EQ(shots.size(), 3);
    struct Expected {
        const char* id;
        std::string caption;
        const char* title;
    };
    const Date captured = fixtures::screenshotEpoch;
    const std::string capturedTime = ActivityPanelPresenter::Times("de_DE", "Europe/Berlin").shortTime(captured);
    const Expected expected[] = {
        {"mine", "", "Attached screenshot"},
        {"auto-1", "Captured " + capturedTime, "Captured screenshot"},
        {"auto-2", "", "Captured screenshot"},
    };
    for (int i = 0; i < 3; ++i) {
        const QVariantMap shot = shots[i].toMap();
        EXPECT_EQ(shot.value("id").toString().toStdString(), expected[i].id);
        EXPECT_EQ(shot.value("caption").toString().toStdString(), expected[i].caption);
        EXPECT_EQ(shot.value("previewTitle").toString().toStdString(), expected[i].title);
    }
    EXPECT_EQ(shots[0].toMap().value("previewNote").toString().toStdString(),
        "Manually attached context \u00B7 not a verified frame from this observation.");
    EXPECT_EQ(shots[1].toMap().value("previewNote").toString().toStdString(),
        "Captured with this observation. Detected emails and secrets are masked.");
}

TEST(ActivityListModelTest, IdeasAreKeyedByTheirRecord)
{
    DeferredIdeaListModel ideas;
    QAbstractItemModelTester tester(&ideas, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ideas.show({"task-a", "task-b"});
    ListChanges changes(ideas);
    ideas.show({"task-a", "task-c", "task-b"});
    ideas.show({"task-c", "task-b"});
    ideas.show({"task-c", "task-b"});
    EXPECT_EQ(changes.take(), (std::vector<std::string>{"insert 1-1", "remove 0-0"}));
    EXPECT_EQ(ideas.data(ideas.index(0), DeferredIdeaListModel::recordIDRole).toString(), QStringLiteral("task-c"));
}

std::vector<std::uint8_t> encodedPicture(const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

TEST(ActivityListModelTest, ScreenshotsDecodeToFitTheAskedSizeAndGarbageGivesNoPicture)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        QSize requested;
        QSize expected; // invalid: no picture
    };
    const std::vector<Case> cases = {
        {"a wide frame into a thumbnail", encodedPicture("JPEG", 1600, 900), {220, 152}, {220, 123}},
        {"a tall frame into a thumbnail", encodedPicture("JPEG", 400, 800), {220, 152}, {76, 152}},
        {"a small frame is never enlarged", encodedPicture("JPEG", 100, 50), {220, 152}, {100, 50}},
        {"no size asked: full size", encodedPicture("JPEG", 300, 200), {}, {300, 200}},
        {"JPEG signature then nothing", fixtures::jpegBytes(7), {220, 152}, {}},
        {"no bytes", {}, {220, 152}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ScreenshotImageProvider::decode(c.data, c.requested);
        if (!c.expected.isValid()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
    }
}

TEST(ActivityListModelTest, TheScreenshotLibraryKeepsHeldBytesAndDropsWhatWent)
{
    ScreenshotLibrary library;
    const AnalysisImage mine = fixtures::attachedImage("mine", "obs-0");
    const AnalysisImage frame = fixtures::automaticFrame("frame", "obs-0", 0);
    library.replace(std::vector{mine}, std::vector{frame});
    const ScreenshotLibrary::Bytes held = library.bytes("frame");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, frame.data);

    library.replace({}, std::vector{frame});
    EXPECT_EQ(library.bytes("frame"), held); // not copied again
    EXPECT_EQ(library.bytes("mine"), nullptr);
    EXPECT_EQ(library.bytes("unknown"), nullptr);
    // A held copy stays readable after its screenshot went.
    library.replace({}, {});
    EXPECT_EQ(*held, frame.data);
}

} // namespace
} // namespace skeinwell
