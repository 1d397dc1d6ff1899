#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellStorage/CaptureWriter.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::idsOf;
using fixtures::readTextFile;
using fixtures::writeTextFile;

// Two observations, both queued for automatic review, as a capture leaves
// them.
SavedState twoQueuedObservations()
{
    SavedState state;
    for (const auto& [id, start] : {std::pair{"a", -900.0}, std::pair{"b", -600.0}}) {
        Activity capture = fixtures::reviewObservation(id, start, start);
        capture.title = std::string("Order ") + id;
        state.recordObservation(capture, true, true, capture.timestamp);
    }
    return state;
}

// One more capture of the window in front, merged into the newest
// observation: one more sample, a later lastSeen.
SavedState merged(SavedState state)
{
    Activity repeat = *state.activities.back();
    repeat.id = "repeat";
    repeat.timestamp = repeat.lastSeen + 1;
    repeat.lastSeen = repeat.timestamp;
    repeat.samples = 1;
    state.recordObservation(repeat, true, false, repeat.timestamp);
    return state;
}

// A capture of another window: a new observation.
SavedState withNewObservation(SavedState state)
{
    Activity capture = fixtures::reviewObservation("c", -300, -300);
    capture.title = "Invoice 7";
    state.recordObservation(capture, true, false, capture.timestamp);
    return state;
}

// A merged capture that also changes what the saved-workflow copies hold:
// written whole.
SavedState withSavedWorkflowChange(SavedState state)
{
    state = merged(std::move(state));
    TaskMemory::Record record;
    record.id = "task-" + std::to_string(state.activities.back()->samples);
    state.taskMemory = state.taskMemory.value_or(TaskMemory());
    state.taskMemory->records.push_back(record);
    return state;
}

std::int64_t newestSamples(const SavedState& state) { return state.activities.back()->samples; }

// The history filled to its count limit by captures automatic review may
// not see, after the two queued ones.
SavedState filledHistory(SavedState state)
{
    for (std::size_t i = state.activities.size(); i < ActivityHistory::maximumEntries; ++i) {
        const double at = -590 + static_cast<double>(i) * 0.1;
        Activity capture = fixtures::reviewObservation("f" + std::to_string(i), at, at);
        state.recordObservation(capture, false, true, capture.timestamp);
    }
    return state;
}

// A loaded account store that has written `base` whole. Public, for the
// cases' lambdas.
class JournalStore : public ::testing::Test {
public:
    void SetUp() override
    {
        store = open();
        store->loadAndImages();
        store->save(base);
        baseDocument = readTextFile(stateFile());
    }

    std::shared_ptr<LocalStore> open() { return root.openAccount("owner@example.com", &calls); }
    fs::path scope() const { return store->directory(); }
    fs::path stateFile() const { return scope() / LocalStore::stateFileName; }
    fs::path journalFile() const { return scope() / LocalStore::journalFileName; }

    // Records `count` merged captures through the queued write.
    SavedState captureMerged(SavedState state, int count)
    {
        for (int i = 0; i < count; ++i) {
            state = merged(std::move(state));
            writeCapture(state).wait();
        }
        return state;
    }

    LocalStoreWrite writeCapture(SavedState state)
    {
        return writer ? writer->write(store, state, std::nullopt) : store->enqueueCapture(state, std::nullopt);
    }

    fixtures::StoreRoot root;
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store;
    const SavedState base = twoQueuedObservations();
    std::string baseDocument;
    // Captures go whole when none.
    std::optional<CaptureWriter> writer;
};

TEST_F(JournalStore, MergedCapturesGoToTheJournalAndALoadSeesThem)
{
    for (const int count : {1, 2, 7}) {
        SCOPED_TRACE(count);
        SetUp();
        const SavedState captured = captureMerged(base, count);

        EXPECT_EQ(readTextFile(stateFile()), baseDocument);
        EXPECT_TRUE(fs::exists(journalFile()));
        EXPECT_EQ(fs::status(journalFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        const LoadedScope loaded = open()->loadAndImages();
        EXPECT_FALSE(loaded.journalNotice.has_value());
        EXPECT_EQ(newestSamples(loaded.state), newestSamples(base) + count);
        EXPECT_EQ(loaded.state.activities.back()->lastSeen, captured.activities.back()->lastSeen);
        EXPECT_EQ(loaded.state.pendingActivities->back()->samples, newestSamples(base) + count);
        EXPECT_EQ(idsOf(loaded.state.activities), idsOf(base.activities));
        // Loading writes nothing: the journal stays until the next whole write.
        EXPECT_TRUE(fs::exists(journalFile()));
    }
}

// A document the load read without a journal is what the files hold, so
// the first capture merged after the load already goes to the journal.
TEST_F(JournalStore, ACaptureMergedAfterALoadGoesToTheJournal)
{
    const std::shared_ptr<LocalStore> reader = open();
    reader->enqueueCapture(merged(reader->loadAndImages().state), std::nullopt).wait();
    EXPECT_EQ(readTextFile(stateFile()), baseDocument);
    ASSERT_TRUE(fs::exists(journalFile()));
    EXPECT_EQ(newestSamples(open()->loadAndImages().state), newestSamples(base) + 1);
}

// Whatever else a capture or a save changes, the whole document is written,
// with the journalled captures in it, and the journal goes.
TEST_F(JournalStore, OtherChangesWriteTheWholeDocumentAndRemoveTheJournal)
{
    struct Case {
        const char* name;
        std::function<void(JournalStore&, SavedState&)> change;
    };
    const std::vector<Case> cases = {
        {"a saved workflow's memory",
            [](JournalStore& test, SavedState& state) {
                state = merged(state);
                state.taskMemory = TaskMemory();
                test.store->enqueueCapture(state, std::nullopt).wait();
            }},
        {"an observation removed",
            [](JournalStore& test, SavedState& state) {
                state = merged(state);
                state.removedWorkflowObservationIDs = std::vector<std::string>{"gone"};
                test.store->enqueueCapture(state, std::nullopt).wait();
                state.removedWorkflowObservationIDs.reset();
            }},
        {"a journal past its size",
            [](JournalStore& test, SavedState& state) {
                state = merged(state);
                state.analyzedIDs = std::vector<std::string>(20'000, std::string(40, 'i'));
                test.store->enqueueCapture(state, std::nullopt).wait();
            }},
        {"a direct save",
            [](JournalStore& test, SavedState& state) {
                state = merged(state);
                test.store->save(state);
            }},
        {"a pause", [](JournalStore& test, SavedState&) { test.store->foldJournal().wait(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        SavedState state = captureMerged(base, 2);
        ASSERT_TRUE(fs::exists(journalFile()));
        test.change(*this, state);

        EXPECT_FALSE(fs::exists(journalFile()));
        EXPECT_NE(readTextFile(stateFile()), baseDocument);
        SavedState written = state;
        written.refreshWorkflowTiming(false);
        EXPECT_EQ(readTextFile(stateFile()), written.encoded());
        // The next merged capture is journalled against the new document.
        if (test.name != std::string("a journal past its size")) {
            state = captureMerged(state, 1);
            EXPECT_TRUE(fs::exists(journalFile()));
            EXPECT_EQ(newestSamples(open()->load()), newestSamples(state));
        }
    }
}

// A journal that cannot be applied is left out with a notice, and the
// document loads as it stands; the next whole write removes the journal.
TEST_F(JournalStore, AJournalThatDoesNotApplyIsLeftOutOfTheLoad)
{
    struct Case {
        const char* name;
        std::function<void(JournalStore&)> damage;
        const char* notice;
    };
    const std::vector<Case> cases = {
        {"cut short",
            [](JournalStore& test) { fs::resize_file(test.journalFile(), fs::file_size(test.journalFile()) / 2); },
            "it could not be read"},
        {"not JSON", [](JournalStore& test) { writeTextFile(test.journalFile(), "\x01\x02"); }, "it could not be read"},
        {"written for another document",
            [](JournalStore& test) {
                std::string other = test.baseDocument;
                other.insert(1, " ");
                writeTextFile(test.stateFile(), other);
            },
            "it was written for another version of activity.json"},
        {"an entry past the list's end",
            [](JournalStore& test) {
                std::string text = readTextFile(test.journalFile()).substr(StateJournal::recordHeaderBytes);
                text.replace(text.find("\"index\":1"), 9, "\"index\":9");
                writeTextFile(test.journalFile(), StateJournal::record(0, text));
            },
            "it does not fit the document"},
        {"a folder in its place",
            [](JournalStore& test) {
                fs::remove(test.journalFile());
                fs::create_directory(test.journalFile());
            },
            "it is not a regular file"},
        {"no document beside it", [](JournalStore& test) { fs::remove(test.stateFile()); },
            "there is no state document beside it"},
        // What a crash leaves between the journal's creation and its first
        // record: no capture, so none is left out.
        {"empty", [](JournalStore& test) { fs::resize_file(test.journalFile(), 0); }, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(scope());
        SetUp();
        captureMerged(base, 1);
        test.damage(*this);
        const bool aFile = fs::is_regular_file(journalFile());
        const std::string damaged = aFile ? readTextFile(journalFile()) : "";

        const LoadedScope loaded = open()->loadAndImages();
        ASSERT_EQ(loaded.journalNotice.has_value(), test.notice != nullptr);
        const fs::path rejected = scope() / LocalStore::rejectedJournalName;
        if (test.notice != nullptr) {
            EXPECT_NE(loaded.journalNotice->find(test.notice), std::string::npos) << *loaded.journalNotice;
            // Set aside as it was, for its captures to be recovered; a
            // folder is no journal and stays where it is.
            ASSERT_EQ(fs::exists(rejected), aFile);
            if (aFile) {
                EXPECT_EQ(readTextFile(rejected), damaged);
                EXPECT_FALSE(fs::exists(journalFile()));
                EXPECT_NE(loaded.journalNotice->find("kept as activity-journal.rejected.json"), std::string::npos);
            }
        }
        if (fs::exists(stateFile())) {
            EXPECT_EQ(newestSamples(loaded.state), newestSamples(base));
        }
    }
}

// A failure at any step loses at most the capture being written: what is on
// disk always loads as the last capture that completed, or a later one.
TEST_F(JournalStore, AFailedWriteLosesAtMostTheCaptureBeingWritten)
{
    enum class Write { merge, newObservation, whole };
    struct Case {
        const char* name;
        std::function<void(JournalStore&)> fail;
        Write write;
        // After the load: the samples of the observation merged into, over
        // base's, and the history's length.
        std::int64_t expectedExtraSamples;
        std::size_t expectedObservations;
        bool documentWritten = false;
    };
    const auto failRenameOf = [](std::string_view name) {
        return [name](JournalStore& test) {
            test.calls.beforeRename
                = [name](const char*, const char* to) { return fs::path(to).filename() == name ? EIO : 0; };
        };
    };
    const auto cutShort = [](JournalStore& test) { test.calls.writeBudget = StateJournal::recordHeaderBytes + 10; };
    const auto refused = [](JournalStore& test) { test.calls.writeBudget = 0; };
    const auto syncFails = [](JournalStore& test) { test.calls.failFileSync = true; };
    const std::vector<Case> cases = {
        // A write cut short, as a kill can cut one between pages, tears
        // only the older slot: the newest record before it stays whole.
        {"the journal's write, cut short", cutShort, Write::merge, 2, 2},
        {"the journal's write, refused", refused, Write::merge, 2, 2},
        // The record is in the file, only its sync failed: what the load
        // reads is the capture being written.
        {"the journal's sync", syncFails, Write::merge, 3, 2},
        {"a new observation's step, cut short", cutShort, Write::newObservation, 2, 2},
        {"a new observation's step, refused", refused, Write::newObservation, 2, 2},
        {"a new observation's sync", syncFails, Write::newObservation, 2, 3},
        {"the whole document's rename", failRenameOf(LocalStore::stateFileName), Write::whole, 2, 2},
        {"the journal's removal after the whole document",
            [](JournalStore& test) {
                test.calls.beforeUnlink = [](const char* path) {
                    return fs::path(path).filename() == LocalStore::journalFileName ? EIO : 0;
                };
            },
            Write::whole, 3, 2, true},
    };
    for (const bool asChanges : {false, true})
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + (asChanges ? ", sent as changes" : ""));
        fs::remove_all(scope());
        SetUp();
        writer = asChanges ? std::optional(CaptureWriter()) : std::nullopt;
        SavedState state = captureMerged(base, 2);
        test.fail(*this);
        state = test.write == Write::newObservation ? withNewObservation(state)
            : test.write == Write::whole            ? withSavedWorkflowChange(state)
                                                    : merged(state);
        EXPECT_ANY_THROW(writeCapture(state).wait());
        EXPECT_EQ(writer && writer->lastWentAsChanges(), asChanges);
        EXPECT_FALSE(store->isWritable());
        calls.beforeRename = nullptr;
        calls.beforeUnlink = nullptr;
        calls.failFileSync = false;
        calls.writeBudget.reset();

        const LoadedScope loaded = open()->loadAndImages();
        // A document written whole holds every capture; the journal left
        // beside it names the document before, and all it holds is in the
        // new one: it goes without a notice.
        EXPECT_FALSE(loaded.journalNotice.has_value()) << *loaded.journalNotice;
        EXPECT_EQ(fs::exists(journalFile()), !test.documentWritten);
        EXPECT_EQ(loaded.state.activities.size(), test.expectedObservations);
        const SharedActivity& mergedEntry = loaded.state.activities[1];
        EXPECT_EQ(mergedEntry->samples, newestSamples(base) + test.expectedExtraSamples);
    }
}

// A capture of another window at `at`, queued for review or not.
std::function<SavedState(SavedState)> observedAt(double at, bool queued, std::size_t textBytes = 0)
{
    return [at, queued, textBytes](SavedState state) {
        Activity capture = fixtures::reviewObservation("w" + std::to_string(at), at, at);
        capture.title = "Invoice 7";
        if (textBytes > 0)
            capture.text.resize(textBytes, 'x');
        state.recordObservation(capture, queued, false, capture.timestamp);
        return state;
    };
}

// New observations, with the queue entries and queued ids they bring and
// the entries they drop, go to the journal, and the document stays as it
// was written; a load of the document and the journal gives the state a
// whole write of each capture gives.
TEST_F(JournalStore, NewObservationsGoToTheJournalAndALoadGivesTheWholeWritesState)
{
    const auto filled = filledHistory;
    const auto retitledFirst = [](SavedState state) {
        Activity first = *state.activities.front();
        first.title = "Order a, renamed";
        state.activities.front() = SharedActivity(first);
        return state;
    };
    using Steps = std::vector<std::function<SavedState(SavedState)>>;
    const std::vector<std::pair<const char*, Steps>> cases = {
        {"one new observation", {withNewObservation}},
        {"new observations between merges",
            {merged, withNewObservation, merged, merged, observedAt(-200, true), merged, observedAt(-100, true)}},
        {"a new observation automatic review may not see", {observedAt(-300, false), merged}},
        {"an older entry replaced, then a new observation", {merged, retitledFirst, observedAt(-300, true), merged}},
        {"new observations at the history's count limit, which drop the oldest",
            {filled, observedAt(-100, true), merged, observedAt(-50, true), observedAt(-40, false)}},
        {"a new observation a week later, which outlives every older one",
            {merged, observedAt(8 * 86'400, true), merged}},
    };
    for (const bool asChanges : {false, true})
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(std::string(name) + (asChanges ? ", sent as changes" : ""));
        fs::remove_all(scope());
        SetUp();
        writer = asChanges ? std::optional(CaptureWriter()) : std::nullopt;
        fixtures::StoreRoot wholeRoot;
        const std::shared_ptr<LocalStore> whole = wholeRoot.openAccount("owner@example.com");
        whole->loadAndImages();

        SavedState state = base;
        for (const auto& step : steps) {
            state = step(std::move(state));
            writeCapture(state).wait();
            wholeRoot.clock().advance(root.clock().now() - wholeRoot.clock().now());
            whole->save(state);
        }
        const bool filledFirst = name == std::string("new observations at the history's count limit, which drop the oldest");
        if (!filledFirst) {
            EXPECT_EQ(readTextFile(stateFile()), baseDocument);
        }
        EXPECT_TRUE(fs::exists(journalFile()));
        const LoadedScope loaded = open()->loadAndImages();
        EXPECT_FALSE(loaded.journalNotice.has_value()) << *loaded.journalNotice;
        EXPECT_EQ(loaded.state.encoded(), whole->load().encoded());
        EXPECT_EQ(idsOf(loaded.state.activities), idsOf(state.activities));

        // The next capture after such a load folds the journal in.
        store = open();
        SavedState reloaded = store->loadAndImages().state;
        reloaded = merged(std::move(reloaded));
        store->enqueueCapture(reloaded, std::nullopt).wait();
        EXPECT_FALSE(fs::exists(journalFile()));
        EXPECT_EQ(newestSamples(open()->load()), newestSamples(reloaded));
    }
}

// The steps are bounded: the capture that would take them past the bound is
// written whole, and the journal starts again after it.
TEST_F(JournalStore, StepsPastTheirBoundAreFoldedIntoTheDocument)
{
    const std::uint64_t bound = LocalStore::journalGrowthBound(baseDocument.size());
    ASSERT_EQ(bound, LocalStore::minimumJournalGrowthBytes);
    SavedState state = base;
    std::size_t journalled = 0;
    for (double at = -500; readTextFile(stateFile()) == baseDocument; at += 1) {
        ASSERT_LT(journalled, 10u) << "the steps outgrew their bound";
        state = observedAt(at, false, 900'000)(std::move(state));
        store->enqueueCapture(state, std::nullopt).wait();
        if (fs::exists(journalFile()))
            ++journalled;
    }
    EXPECT_EQ(journalled, bound / 900'000);
    EXPECT_FALSE(fs::exists(journalFile()));
    state = observedAt(0, true)(std::move(state));
    store->enqueueCapture(state, std::nullopt).wait();
    EXPECT_TRUE(fs::exists(journalFile()));
    EXPECT_EQ(open()->load().encoded(), [&] {
        SavedState written = state;
        written.refreshWorkflowTiming(false);
        return written.encoded();
    }());
}

// A kill after a whole write put the new document in place but before it
// removed the journal leaves a journal of the document before: all it holds
// is in the new document, so it goes without a word. A journal beside a
// document that lacks what it holds is a real mismatch, and keeps its
// notice.
TEST_F(JournalStore, AJournalOfTheDocumentBeforeIsToldFromAMismatch)
{
    SavedState state = captureMerged(base, 2);
    state = withNewObservation(state);
    writeCapture(state).wait();
    state = captureMerged(state, 1);
    const std::string journal = readTextFile(journalFile());
    store->foldJournal().wait();
    ASSERT_FALSE(fs::exists(journalFile()));
    const std::string folded = readTextFile(stateFile());

    writeTextFile(journalFile(), journal);
    LoadedScope loaded = open()->loadAndImages();
    EXPECT_FALSE(loaded.journalNotice.has_value()) << *loaded.journalNotice;
    EXPECT_FALSE(fs::exists(journalFile()));
    EXPECT_FALSE(fs::exists(scope() / LocalStore::rejectedJournalName));
    EXPECT_EQ(newestSamples(loaded.state), newestSamples(state));

    // Another document from before those captures: they are not in it.
    SavedState restored = base;
    restored.backgroundHoldCode = "restored";
    writeTextFile(stateFile(), restored.encoded());
    writeTextFile(journalFile(), journal);
    loaded = open()->loadAndImages();
    ASSERT_TRUE(loaded.journalNotice.has_value());
    EXPECT_NE(loaded.journalNotice->find("another version of activity.json"), std::string::npos);
    EXPECT_EQ(readTextFile(scope() / LocalStore::rejectedJournalName), journal);
    writeTextFile(stateFile(), folded);
}

// Each record is written over the older of two slots, so a journal left
// from before the document was last written whole must not outrank the new
// one: its first record starts the file afresh. Here the removal of the
// older journal did not last (its bytes are put back), as after a crash
// that lost it.
TEST_F(JournalStore, AJournalStartedAfterAWholeWriteOutranksNothingOlder)
{
    SavedState state = captureMerged(base, 2);
    const std::string older = readTextFile(journalFile());
    state = withSavedWorkflowChange(state);
    store->enqueueCapture(state, std::nullopt).wait();
    ASSERT_FALSE(fs::exists(journalFile()));
    writeTextFile(journalFile(), older);
    state = captureMerged(state, 1);

    const LoadedScope loaded = open()->loadAndImages();
    EXPECT_FALSE(loaded.journalNotice.has_value()) << *loaded.journalNotice;
    EXPECT_EQ(idsOf(loaded.state.activities), idsOf(state.activities));
    EXPECT_EQ(newestSamples(loaded.state), newestSamples(state));
}

// A user upgrading with a journal of the earlier form (one journal,
// replaced whole) on disk loses none of its captures, and the next whole
// write leaves the journal to the current form.
// The store checks the queue's total size again as each new observation's
// step grows it, from the total it keeps: what the step appends counts, and
// an entry it replaces counts as its new revision only. A write the check
// refuses fails as a whole write of the same state would.
TEST_F(JournalStore, AStepThatTakesTheQueuePastItsSizeLimitIsRefused)
{
    const auto queued = [](SavedState& state, const Activity& entry) {
        const SharedActivity shared(entry);
        state.activities.push_back(shared);
        state.pendingActivities->push_back(shared);
        state.automaticObservationIDs->push_back(entry.id);
    };
    const auto estimate = [](const Activity& entry) { return PendingActivityHistory::estimatedEntryBytes(entry); };
    constexpr std::int64_t margin = 100'000;
    // A large queued entry that leaves `margin` of room, less or more.
    SavedState nearlyFull = base;
    Activity large = fixtures::reviewObservation("large", -550, -550);
    large.text.clear();
    const std::int64_t room = PendingActivityHistory::maximumEstimatedBytes
        - PendingActivityHistory::estimatedTotal(*nearlyFull.pendingActivities) - estimate(large) - margin;
    large.text.assign(static_cast<std::size_t>(room / 6), 'x');
    queued(nearlyFull, large);
    const std::int64_t left
        = PendingActivityHistory::maximumEstimatedBytes - PendingActivityHistory::estimatedTotal(*nearlyFull.pendingActivities);
    Activity over = fixtures::reviewObservation("over", -300, -300);
    over.text.assign(static_cast<std::size_t>(left), 'y');
    ASSERT_GT(left, 0);
    ASSERT_GT(estimate(over), left);
    Activity shortened = large;
    shortened.text = "short now";
    shortened.lastSeen = large.lastSeen + 1;

    const struct {
        const char* name;
        std::function<void(SavedState&)> change;
        bool refused;
    } cases[] = {
        {"an entry appended past the limit", [&](SavedState& state) { queued(state, over); }, true},
        {"the large entry replaced by a small revision with it",
            [&](SavedState& state) {
                const auto at = [&](const SavedState::Observations& list) {
                    return std::ranges::find(list, std::string("large"), &SharedActivity::id) - list.begin();
                };
                state.activities[static_cast<std::size_t>(at(state.activities))] = SharedActivity(shortened);
                (*state.pendingActivities)[static_cast<std::size_t>(at(*state.pendingActivities))]
                    = SharedActivity(shortened);
                queued(state, over);
            },
            false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(scope());
        SetUp();
        store->save(nearlyFull);
        const std::string document = readTextFile(stateFile());
        SavedState state = nearlyFull;
        test.change(state);
        const LocalStoreWrite write = store->enqueueCapture(state, std::nullopt);
        if (test.refused) {
            try {
                write.wait();
                ADD_FAILURE() << "written";
            } catch (const AnalysisError& error) {
                EXPECT_EQ(error.what(), PendingActivityHistory::capacityFailure);
            }
            EXPECT_FALSE(fs::exists(journalFile()));
        } else {
            write.wait();
            EXPECT_TRUE(fs::exists(journalFile()));
        }
        EXPECT_EQ(readTextFile(stateFile()), document);
    }
}

TEST_F(JournalStore, AJournalOfTheEarlierFormIsStillRead)
{
    SavedState state = captureMerged(base, 3);
    const std::string record = readTextFile(journalFile());
    writeTextFile(journalFile(), record.substr(StateJournal::recordHeaderBytes));

    store = open();
    LoadedScope loaded = store->loadAndImages();
    EXPECT_FALSE(loaded.journalNotice.has_value()) << *loaded.journalNotice;
    EXPECT_EQ(newestSamples(loaded.state), newestSamples(state));
    // A document read with a journal is written whole at the next capture.
    state = captureMerged(loaded.state, 2);
    EXPECT_TRUE(readTextFile(journalFile()).starts_with("journal-record "));
    EXPECT_EQ(newestSamples(open()->load()), newestSamples(state));
}

// A capture sent as the entries it replaced writes the very files its whole
// state would, whichever way the store writes it (journal or whole), and is
// turned away, to go whole, when anything else went to the queue since the
// capture before it.
TEST_F(JournalStore, ACaptureSentAsItsChangesWritesWhatItsWholeStateWould)
{
    struct Step {
        std::function<SavedState(SavedState)> change;
        bool saveBefore = false; // the same state saved in between, as a review's cut does
        bool expectChanges = false;
    };
    const auto property = [](SavedState state) {
        state = merged(std::move(state));
        state.lastAnalyzed = state.activities.back()->lastSeen; // the workflow copies hold it: written whole
        return state;
    };
    const auto attempted = [](std::optional<Date> at) {
        return [at](SavedState state) {
            state = merged(std::move(state));
            state.backgroundLastReviewAttemptAt = at; // a property the journal holds
            return state;
        };
    };
    // An entry other than the newest replaced, as a review's rename does:
    // the journal must keep it through the merges after it.
    const auto olderRetitled = [](SavedState state) {
        state = merged(std::move(state));
        Activity first = *state.activities.front();
        first.title = "Order a, renamed";
        state.activities.front() = SharedActivity(first);
        return state;
    };
    // Task memory keeps an estimate that the save's refresh gives back to
    // the result's suggestion, which the model's result lacks.
    const auto withSavedEstimate = [](SavedState state) {
        state = merged(std::move(state));
        TaskMemory::Record record;
        record.id = "task-1";
        record.current = fixtures::plainSuggestion("task-1", "Track orders", {"a"});
        record.current.manualTiming = WorkflowManualTiming{WorkflowManualTiming::currentVersion, 200, {"a"}};
        state.taskMemory = TaskMemory();
        state.taskMemory->records.push_back(record);
        return state;
    };
    const auto withResult = [](SavedState state) {
        state = merged(std::move(state));
        state.result = AnalysisResult{.summary = "One workflow",
            .opportunities = {fixtures::plainSuggestion("task-1", "Track orders", {"a"})},
            .diagnostics = std::nullopt};
        return state;
    };
    // Another window's capture at `at`, queued or not.
    const auto observed = [](double at, bool queued) {
        return [at, queued](SavedState state) {
            Activity capture = fixtures::reviewObservation("w" + std::to_string(at), at, at);
            capture.title = "Invoice 7";
            state.recordObservation(capture, queued, false, capture.timestamp);
            return state;
        };
    };
    const auto filled = filledHistory;
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"merged captures", {{merged}, {merged, false, true}, {merged, false, true}}},
        {"a new observation between merges", {{merged}, {withNewObservation, false, true}, {merged, false, true}}},
        {"a new observation that automatic review may not see",
            {{merged}, {merged, false, true}, {observed(-300, false), false, true}, {merged, false, true}}},
        {"a new observation at the history's count limit, which drops the oldest",
            {{filled}, {withNewObservation, false, true}, {merged, false, true}, {observed(-100, true), false, true}}},
        {"a new observation a week later, which outlives every older one",
            {{merged}, {observed(8 * 86'400, true), false, true}, {merged, false, true}}},
        {"a new observation queued before the newest, which goes whole",
            {{merged}, {observed(-700, true)}, {merged, false, true}}},
        {"a merge with a property written whole", {{merged}, {property, false, true}, {merged, false, true}}},
        {"a save in between", {{merged}, {merged, true, false}, {merged, false, true}}},
        {"a journalled property kept across merges, then set back",
            {{merged}, {attempted(Date{800'000'000}), false, true}, {merged, false, true},
                {attempted(std::nullopt), false, true}, {merged, false, true}}},
        {"an older entry replaced between merges",
            {{merged}, {merged, false, true}, {olderRetitled, false, true}, {merged, false, true},
                {merged, false, true}}},
        {"a result whose estimate the save restores, kept across merges",
            {{withSavedEstimate}, {withResult, false, true}, {merged, false, true}, {merged, false, true}}},
        // The record after a step keeps the properties the record before
        // changed, which the capture's properties still hold.
        {"new observations while a journalled property is kept",
            {{merged}, {attempted(Date{800'000'000}), false, true}, {withNewObservation, false, true},
                {merged, false, true}, {observed(-200, true), false, true}, {observed(-100, false), false, true},
                {merged, false, true}}},
        {"a new observation that changes a property with it",
            {{merged}, {attempted(Date{800'000'000}), false, true},
                {[](SavedState state) {
                     state = withNewObservation(std::move(state));
                     state.backgroundLastReviewAttemptAt = Date{800'000'100};
                     return state;
                 },
                    false, true},
                {merged, false, true}, {attempted(std::nullopt), false, true}, {observed(-100, true), false, true}}},
        {"a result refreshed between new observations",
            {{withSavedEstimate}, {withResult, false, true}, {observed(-300, true), false, true},
                {merged, false, true}, {observed(-200, true), false, true}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(scope());
        SetUp();
        fixtures::StoreRoot wholeRoot;
        wholeRoot.clock().advance(root.clock().now() - wholeRoot.clock().now());
        const std::shared_ptr<LocalStore> whole = wholeRoot.openAccount("owner@example.com");
        whole->loadAndImages();
        whole->save(base);
        writer.emplace();

        SavedState state = base;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            state = steps[i].change(std::move(state));
            wholeRoot.clock().advance(root.clock().now() - wholeRoot.clock().now());
            if (steps[i].saveBefore) {
                store->save(state);
                whole->save(state);
            }
            writeCapture(state).wait();
            whole->enqueueCapture(state, std::nullopt).wait();
            EXPECT_EQ(writer->lastWentAsChanges(), steps[i].expectChanges);
            EXPECT_EQ(readTextFile(stateFile()), readTextFile(whole->file()));
            const fs::path wholeJournal = whole->directory() / LocalStore::journalFileName;
            ASSERT_EQ(fs::exists(journalFile()), fs::exists(wholeJournal));
            if (fs::exists(journalFile())) {
                EXPECT_EQ(readTextFile(journalFile()), readTextFile(wholeJournal));
            }
        }
        EXPECT_EQ(open()->load().encoded(), whole->load().encoded());
    }
}

// Changes that do not fit the state the store holds fail their write like
// any other failed capture: the store turns read-only and the files stay.
TEST_F(JournalStore, ChangesThatDoNotFitTheWrittenStateFailTheirWrite)
{
    const auto another = [](const SavedState& state, std::string id) {
        Activity entry = *state.activities[0];
        entry.id = std::move(id);
        return SharedActivity(entry);
    };
    const struct {
        const char* name;
        std::function<SavedState::EntryChanges(const SavedState&)> changes;
    } cases[] = {
        {"an entry of another id",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{{}, {{"activities", 0, another(s, "elsewhere")}}};
            }},
        {"more dropped than the list holds",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{{{"activities", 3, {another(s, "d")}}}, {}};
            }},
        {"an absent list grown",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{{{"reviewedActivities", 0, {another(s, "d")}}}, {}};
            }},
        {"a list grown twice",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{
                    {{"activities", 0, {another(s, "d")}}, {"activities", 0, {another(s, "e")}}}, {}};
            }},
        {"an entry past the grown list's end",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{
                    {{"activities", 1, {another(s, "d")}}}, {{"activities", 2, another(s, "d")}}};
            }},
        {"an appended entry replaced by another id",
            [&](const SavedState& s) {
                return SavedState::EntryChanges{
                    {{"activities", 0, {another(s, "d")}}}, {{"activities", 2, another(s, "e")}}};
            }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(scope());
        SetUp();
        SavedState state = captureMerged(base, 1);
        const QueuedCapture last = store->enqueuePlacedCapture(merged(state), std::nullopt);
        last.write.wait();
        const std::string document = readTextFile(stateFile());
        const std::string journal = readTextFile(journalFile());

        std::optional<std::vector<AnalysisImage>> images;
        const std::optional<QueuedCapture> queued = store->enqueueCaptureChanges(last.place,
            {std::make_shared<const SavedState>(SavedState::withoutObservations(state)), test.changes(state),
                state.automaticObservationIDs},
            images);
        ASSERT_TRUE(queued);
        EXPECT_THROW(queued->write.wait(), DecodingError);
        EXPECT_FALSE(store->isWritable());
        EXPECT_EQ(readTextFile(stateFile()), document);
        EXPECT_EQ(readTextFile(journalFile()), journal);
        EXPECT_EQ(newestSamples(open()->load()), newestSamples(base) + 2);
    }
}

// A queued save (a review's cut) and a capture queued right behind it land
// in that order, whether the save went to the journal or whole.
TEST_F(JournalStore, AQueuedSaveLandsBeforeTheCaptureQueuedAfterIt)
{
    struct Case {
        const char* name;
        std::function<SavedState(SavedState)> change;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"only the attempt's time", [](SavedState state) { return state; }, false},
        {"with a new observation", [](SavedState state) { return withNewObservation(std::move(state)); }, false},
        {"with a saved workflow", [](SavedState state) { return withSavedWorkflowChange(std::move(state)); }, true},
    };
    const Date attempt{800'000'000};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(scope());
        SetUp();
        SavedState cut = test.change(base);
        cut.backgroundLastReviewAttemptAt = attempt;
        const LocalStoreWrite saved = store->enqueueSave(cut);
        const SavedState captured = merged(cut);
        store->enqueueCapture(captured, std::nullopt).wait();
        ASSERT_TRUE(saved.isComplete());
        EXPECT_NO_THROW(saved.wait());

        EXPECT_EQ(readTextFile(stateFile()) != baseDocument, test.whole);
        const SavedState loaded = open()->load();
        EXPECT_EQ(loaded.backgroundLastReviewAttemptAt, attempt);
        EXPECT_EQ(idsOf(loaded.activities), idsOf(captured.activities));
        EXPECT_EQ(newestSamples(loaded), newestSamples(captured));
    }
}

// A queued save that fails reports the error a direct save gives and leaves
// the store writable or not as that save does, where a capture's failure
// always turns it read-only.
TEST_F(JournalStore, AFailedQueuedSaveFailsAsADirectSaveDoes)
{
    struct Case {
        const char* name;
        std::function<void(fixtures::StoreFileCalls&)> fail;
        bool staysWritable;
    };
    const std::vector<Case> cases = {
        {"the document's rename",
            [](fixtures::StoreFileCalls& calls) {
                calls.beforeRename = [](const char*, const char* to) {
                    return fs::path(to).filename() == LocalStore::stateFileName ? EIO : 0;
                };
            },
            true},
        {"reading the saved workflows",
            [](fixtures::StoreFileCalls& calls) {
                calls.beforeOpen
                    = [](const char* path) { return fs::path(path).filename() == "saved-workflows.json" ? EIO : 0; };
            },
            false},
    };
    const auto outcome = [](const std::function<void()>& write, LocalStore& store) {
        std::string message;
        try {
            write();
        } catch (const std::exception& failure) {
            message = failure.what();
        }
        return std::pair{message, store.isWritable()};
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::pair<std::string, bool>> outcomes;
        for (const auto& write : std::vector<std::function<void(LocalStore&, const SavedState&)>>{
                 [](LocalStore& store, const SavedState& state) { store.save(state); },
                 [](LocalStore& store, const SavedState& state) { store.enqueueSave(state).wait(); }}) {
            fs::remove_all(scope());
            SetUp();
            test.fail(calls);
            const SavedState state = withSavedWorkflowChange(base);
            outcomes.push_back(outcome([&] { write(*store, state); }, *store));
            calls.beforeRename = nullptr;
            calls.beforeOpen = nullptr;
        }
        EXPECT_FALSE(outcomes[0].first.empty()) << "the direct save failed";
        EXPECT_EQ(outcomes[0].second, test.staysWritable);
        EXPECT_EQ(outcomes[1], outcomes[0]);
    }
}

// A save that would write what the files hold writes nothing, the journal
// included; any difference, or a store that has written nothing since it
// loaded, writes the whole document.
TEST_F(JournalStore, SavingWhatTheFilesHoldWritesNothing)
{
    struct Case {
        const char* name;
        std::function<SavedState(JournalStore&)> state; // after what the store wrote
        bool writes;
    };
    const std::vector<Case> cases = {
        {"the document last written", [](JournalStore& test) { return test.base; }, false},
        {"the journalled captures", [](JournalStore& test) { return test.captureMerged(test.base, 2); }, false},
        {"a property changed since the journal",
            [](JournalStore& test) {
                SavedState state = test.captureMerged(test.base, 1);
                state.setupAttempts = std::map<std::string, Date>{{"guide", Date{5}}};
                return state;
            },
            true},
        {"an observation removed",
            [](JournalStore& test) {
                SavedState state = test.base;
                state.removedWorkflowObservationIDs = std::vector<std::string>{"gone"};
                return state;
            },
            true},
        {"the document as loaded, with no journal beside it",
            [](JournalStore& test) {
                test.store = test.open();
                return test.store->loadAndImages().state;
            },
            false},
        {"the document as loaded with its journal",
            [](JournalStore& test) {
                test.captureMerged(test.base, 1);
                test.store = test.open();
                return test.store->loadAndImages().state;
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.beforeRename = nullptr;
        SetUp();
        const SavedState state = c.state(*this);
        const bool journalled = fs::exists(journalFile());
        int documentWrites = 0;
        calls.beforeRename = [&](const char*, const char* to) {
            documentWrites += std::string_view(to).ends_with(LocalStore::stateFileName) ? 1 : 0;
            return 0;
        };

        EXPECT_EQ(store->saveIfChanged(state), c.writes);
        EXPECT_EQ(documentWrites, c.writes ? 1 : 0);
        EXPECT_EQ(fs::exists(journalFile()), journalled && !c.writes);
    }
    calls.beforeRename = nullptr;
}

TEST_F(JournalStore, ClearingTheHistoryRemovesTheJournal)
{
    captureMerged(base, 1);
    ASSERT_TRUE(fs::exists(journalFile()));
    store->deleteHistory();

    EXPECT_FALSE(fs::exists(journalFile()));
    EXPECT_FALSE(fs::exists(stateFile()));
    EXPECT_TRUE(open()->load().activities.empty());
}

} // namespace
} // namespace skeinwell
