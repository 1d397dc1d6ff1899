#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::folderTree;
using fixtures::idsOf;
using fixtures::readTextFile;
using fixtures::reviewObservation;
using fixtures::writeTextFile;

const std::string notLoaded(LocalStore::notLoadedFailure);
const std::string reviewFile = std::string(LocalStore::reviewFileFailure) + " (in background-review.json)";

// The message of an AnalysisError thrown by `work`, "FileError" or
// "DecodingError" for those, "" when nothing was thrown.
std::string historyFailure(const std::function<void()>& work)
{
    try {
        work();
        return "";
    } catch (const AnalysisError& error) {
        return error.message();
    } catch (const FileError&) {
        return "FileError";
    } catch (const DecodingError&) {
        return "DecodingError";
    }
}

// Observations seen in the minutes before the stores' clock.
SavedState recentState(std::vector<std::string> ids)
{
    SavedState state;
    double start = -3600;
    for (std::string& id : ids) {
        state.activities.emplace_back(reviewObservation(std::move(id), start, start + 20));
        start += 60;
    }
    return state;
}

// `state` with one saved workflow: its suggestion carries the built-in
// recipe, a checked guide, so saves keep verified copies of it.
SavedState withSavedWorkflow(SavedState state)
{
    TaskMemory::Record record;
    record.id = "task-saved";
    record.current = fixtures::plainSuggestion("task-saved", "Tag new signups", {"a"});
    record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    record.lastSeen = fixtures::reviewEpoch - 60;
    state.taskMemory = TaskMemory();
    state.taskMemory->records.push_back(record);
    return state;
}

// A sound review batch of the earlier format over two recent observations.
BackgroundReviewBatch reviewBatch(std::size_t textBytes = 100)
{
    std::vector<Activity> entries = {reviewObservation("batch-1", -300, -290), reviewObservation("batch-2", -200, -190)};
    for (Activity& entry : entries)
        entry.text.resize(textBytes, 'x');
    return BackgroundReviewBatch("gpt-6.1-sol", "personal-openai", fixtures::reviewEpoch, std::move(entries), {}, "");
}

// Whether `folder` holds an entry whose name starts with `prefix`.
bool holdsEntryStartingWith(const fs::path& folder, const std::string& prefix)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix))
            return true;
    }
    return false;
}

// An account store on a fresh root, with replaceable calls.
class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override { store = open(); }

    std::shared_ptr<LocalStore> open() { return root.openAccount("owner@example.com", &calls); }
    fs::path scope() const { return store->directory(); }
    fs::path stateFile() const { return scope() / LocalStore::stateFileName; }
    fs::path batchFile() const { return scope() / LocalStore::reviewBatchName; }
    fs::path copyFile() const { return scope() / WorkflowSnapshotStore::currentFileName; }
    fs::path previousCopyFile() const { return scope() / WorkflowSnapshotStore::previousFileName; }

    // A loaded store that has saved `state`.
    void saveLoaded(const SavedState& state)
    {
        store->loadAndImages();
        store->save(state);
    }

    fixtures::StoreRoot root;
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store;
};

TEST_F(HistoryStore, BrandNewScopeLoadsEmptyWritesNothingAndBecomesWritable)
{
    const auto before = folderTree(scope());
    EXPECT_FALSE(store->isWritable());

    const LoadedScope loaded = store->loadAndImages();
    EXPECT_TRUE(loaded.state.activities.empty());
    EXPECT_TRUE(loaded.attachedImages.empty());
    EXPECT_FALSE(loaded.state.result.has_value());
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(folderTree(scope()), before);
}

TEST_F(HistoryStore, SaveWritesTheDocumentWithoutRemovedIdsAndLeavesTheCallersStateAlone)
{
    SavedState state = recentState({"a", "b"});
    state.removedWorkflowObservationIDs = std::vector<std::string>{"gone"};
    const std::string callerBefore = state.encoded();
    saveLoaded(state);

    EXPECT_EQ(state.encoded(), callerBefore);
    SavedState written = state;
    written.removedWorkflowObservationIDs.reset();
    EXPECT_EQ(readTextFile(stateFile()), JsonWriter().write(written.toJson()));
    EXPECT_EQ(fs::status(stateFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(holdsEntryStartingWith(scope(), ".activity.json."));

    const LoadedScope loaded = open()->loadAndImages();
    EXPECT_EQ(idsOf(loaded.state.activities), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(loaded.state.removedWorkflowObservationIDs.has_value());
}

TEST_F(HistoryStore, FullQueueIsRefusedBeforeAnythingIsWritten)
{
    saveLoaded(recentState({"a"}));
    const auto before = folderTree(scope());
    SavedState full = recentState({"a"});
    full.pendingActivities.emplace();
    for (std::size_t i = 0; i <= PendingActivityHistory::maximumEntries; ++i)
        full.pendingActivities->emplace_back(reviewObservation("p-" + std::to_string(100'000 + i), -5000, -4990));

    EXPECT_EQ(historyFailure([&] { store->save(full); }), PendingActivityHistory::capacityFailure);
    EXPECT_EQ(folderTree(scope()), before);
    EXPECT_TRUE(store->isWritable());
}

// Attached screenshots are written in the record's field order and a load
// returns only those of kept observations, in stored order.
TEST_F(HistoryStore, AttachedScreenshotsKeepFieldOrderAndOnlyKeptOnesAreReturned)
{
    saveLoaded(recentState({"a", "b"}));
    const AnalysisImage onB = fixtures::attachedImage("image-1", "b", {0xFF, 0xD8, 0xFF, 0x01});
    const AnalysisImage onGone = fixtures::attachedImage("image-2", "gone");
    const AnalysisImage onA = fixtures::attachedImage("image-3", "a");
    const AnalysisImage frame = fixtures::automaticFrame("image-4", "a", -3590);
    store->saveImages({onB, onGone, onA, frame});

    const std::string text = readTextFile(scope() / LocalStore::attachedImagesName);
    EXPECT_TRUE(text.starts_with(R"([{"id":"image-1","observationID":"b","data":"\/9j\/AQ=="},)")) << text;
    EXPECT_NE(text.find(R"(","origin":"automatic","capturedAt":)"), std::string::npos);
    EXPECT_LT(text.find("\"visualFingerprint\""), text.find("\"selectionReason\""));
    EXPECT_LT(text.find("\"selectionScore\""), text.find("\"isSanitized\""));
    EXPECT_EQ(fs::status(scope() / LocalStore::attachedImagesName).permissions(),
        fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(store->loadImages(), (std::vector<AnalysisImage>{onB, onGone, onA, frame}));
    EXPECT_EQ(open()->loadAndImages().attachedImages, (std::vector<AnalysisImage>{onB, onA, frame}));
    // The file itself changes only with the next save.
    EXPECT_EQ(readTextFile(scope() / LocalStore::attachedImagesName), text);
}

TEST_F(HistoryStore, ReviewBatchReadsOnlyASoundRegularFileWithinItsBound)
{
    const std::string encoded = JsonWriter().write(reviewBatch().toJson());
    struct Case {
        const char* name;
        std::function<void()> place;
        std::string failure; // "" when the load goes on
        bool setAside = false; // read, but not a valid batch
    };
    const std::vector<Case> cases = {
        {"exactly the bound, padded with white space",
            [&] { writeTextFile(batchFile(), encoded + std::string(8'000'000 - encoded.size(), ' ')); }, ""},
        {"one byte over the bound",
            [&] { writeTextFile(batchFile(), encoded + std::string(8'000'001 - encoded.size(), ' ')); }, reviewFile},
        {"a link to a sound batch",
            [&] {
                writeTextFile(scope() / "elsewhere", encoded);
                fs::create_symlink("elsewhere", batchFile());
            },
            reviewFile},
        {"a dangling link", [&] { fs::create_symlink("nowhere", batchFile()); }, reviewFile},
        {"a folder", [&] { fs::create_directory(batchFile()); }, reviewFile},
        {"not JSON", [&] { writeTextFile(batchFile(), "{"); }, "", true},
        {"an invalid batch",
            [&] {
                BackgroundReviewBatch one = reviewBatch();
                one.entries.pop_back();
                writeTextFile(batchFile(), JsonWriter().write(one.toJson()));
            },
            "", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(batchFile());
        fs::remove(scope() / "elsewhere");
        fs::remove(scope() / LocalStore::rejectedReviewBatchName);
        store = open();
        store->loadAndImages();
        test.place();
        const auto before = folderTree(scope());
        std::optional<BackgroundReviewBatch> read;
        EXPECT_EQ(historyFailure([&] { read = store->loadBackgroundReviewBatch(); }), test.failure);
        EXPECT_EQ(store->isWritable(), test.failure.empty());
        EXPECT_EQ(read.has_value(), test.failure.empty() && !test.setAside);
        EXPECT_EQ(historyFailure([&] { open()->loadAndImages(); }), test.failure);
        EXPECT_EQ(fs::exists(scope() / LocalStore::rejectedReviewBatchName), test.setAside);
        if (!test.setAside) {
            EXPECT_EQ(folderTree(scope()), before);
        }
    }
}

TEST_F(HistoryStore, SavingTheBatchNeverReplacesWhatItCannotRead)
{
    store->loadAndImages();
    auto before = folderTree(scope());
    store->saveBackgroundReviewBatch(std::nullopt);
    EXPECT_EQ(folderTree(scope()), before);

    store->saveBackgroundReviewBatch(reviewBatch());
    EXPECT_EQ(store->loadBackgroundReviewBatch(), reviewBatch());
    EXPECT_EQ(fs::status(batchFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Too large to save: the old batch stays and the store stays writable.
    before = folderTree(scope());
    EXPECT_EQ(historyFailure([&] { store->saveBackgroundReviewBatch(reviewBatch(4'000'100)); }), reviewFile);
    EXPECT_EQ(folderTree(scope()), before);
    EXPECT_TRUE(store->isWritable());

    // An invalid batch is refused with its own message, nothing replaced.
    BackgroundReviewBatch invalid = reviewBatch();
    invalid.entries.pop_back();
    EXPECT_EQ(historyFailure([&] { store->saveBackgroundReviewBatch(invalid); }),
        std::string(BackgroundReviewBatch::readMessage));
    EXPECT_TRUE(store->isWritable());

    store->saveBackgroundReviewBatch(std::nullopt);
    EXPECT_FALSE(fs::exists(batchFile()));

    // A batch that reads but is not a valid batch (damaged, or cut by
    // rules it no longer meets) is set aside, kept for inspection, and the
    // store goes on: the next save writes a new batch, a second damaged one
    // replaces the first copy.
    const fs::path rejected = scope() / LocalStore::rejectedReviewBatchName;
    for (const std::string& damaged : {std::string("damaged"), JsonWriter().write(invalid.toJson())}) {
        SCOPED_TRACE(damaged.substr(0, 20));
        writeTextFile(batchFile(), damaged);
        EXPECT_EQ(store->loadBackgroundReviewBatch(), std::nullopt);
        EXPECT_EQ(readTextFile(rejected), damaged);
        EXPECT_FALSE(fs::exists(batchFile()));
        EXPECT_TRUE(store->isWritable());
        writeTextFile(batchFile(), damaged);
        store->saveBackgroundReviewBatch(reviewBatch());
        EXPECT_EQ(store->loadBackgroundReviewBatch(), reviewBatch());
        writeTextFile(batchFile(), damaged);
        store->saveBackgroundReviewBatch(std::nullopt);
        EXPECT_FALSE(fs::exists(batchFile()));
    }
    // A reopened scope loads past a damaged batch too.
    writeTextFile(batchFile(), "damaged");
    store = open();
    store->loadAndImages();
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(readTextFile(rejected), "damaged");
}

TEST_F(HistoryStore, DeleteRemovesTheHistoryAndKeepsTheKey)
{
    saveLoaded(withSavedWorkflow(recentState({"a"})));
    store->save(withSavedWorkflow(recentState({"a", "b"})));
    ASSERT_TRUE(fs::exists(copyFile()));
    store->saveImages({fixtures::attachedImage("image-1", "a")});
    store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
    store->saveBackgroundReviewBatch(reviewBatch());
    for (const char* folder : {"analysis-checkpoints", "setup-checkpoints", "evidence-parts"}) {
        fs::create_directory(scope() / folder);
        writeTextFile(scope() / folder / "entry.json", "{}");
    }
    writeTextFile(scope() / "notes.txt", "kept");
    const std::string key = fixtures::keyText(*store);

    store->deleteHistory();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scope()))
        left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "redaction-scope.key"}));
    EXPECT_TRUE(store->isWritable());

    const std::shared_ptr<LocalStore> reopened = open();
    EXPECT_EQ(fixtures::keyText(*reopened), key);
    EXPECT_TRUE(reopened->loadAndImages().state.activities.empty());
}

TEST_F(HistoryStore, DeleteStopsAtTheFirstFailureAndKeepsTheStoreWritable)
{
    saveLoaded(recentState({"a"}));
    store->saveImages({fixtures::attachedImage("image-1", "a")});
    store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
    calls.beforeUnlink = [](const char* path) {
        return fs::path(path).filename() == LocalStore::automaticManifestName ? EACCES : 0;
    };

    EXPECT_EQ(historyFailure([&] { store->deleteHistory(); }), "FileError");
    EXPECT_FALSE(fs::exists(scope() / LocalStore::attachedImagesName));
    EXPECT_TRUE(fs::exists(scope() / LocalStore::automaticManifestName));
    EXPECT_TRUE(fs::exists(scope() / LocalStore::automaticFolderName));
    EXPECT_TRUE(fs::exists(stateFile()));
    EXPECT_TRUE(store->isWritable());
}

// A result last analysed more than a week ago keeps only the suggestions
// with a checked guide and loses its diagnostics, or goes with its date;
// exactly a week ago is not stale.
TEST_F(HistoryStore, StaleResultKeepsOnlyCheckedGuides)
{
    Opportunity checked = fixtures::plainSuggestion("task-1", "Tag signups", {"a"});
    checked.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    const Opportunity unchecked = fixtures::plainSuggestion("task-2", "Track orders", {"a"});
    const Date now = root.clock().now();
    const Date weekAgo = now - LocalStore::staleResultSeconds;
    struct Case {
        const char* name;
        Date analyzed;
        std::vector<Opportunity> suggestions;
        std::vector<std::string> kept; // {"<absent>"}: no result and no date
        bool diagnostics;
    };
    const std::vector<Case> cases = {
        {"a week ago exactly", weekAgo, {unchecked, checked}, {"task-2", "task-1"}, true},
        {"just over a week", weekAgo - 0.001, {unchecked, checked}, {"task-1"}, false},
        {"nothing checked", weekAgo - 1, {unchecked}, {"<absent>"}, false},
        {"no suggestions", weekAgo - 1, {}, {"<absent>"}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SavedState state = recentState({"a"});
        state.result = AnalysisResult{.summary = "Found", .opportunities = test.suggestions};
        state.result->diagnostics = std::vector<AnalysisDiagnostic>{{"stage", {"a"}, "Model", {}, {}}};
        state.lastAnalyzed = test.analyzed;
        saveLoaded(state);

        const SavedState loaded = open()->load();
        std::vector<std::string> kept = {"<absent>"};
        if (loaded.result) {
            kept.clear();
            for (const Opportunity& suggestion : loaded.result->opportunities)
                kept.push_back(suggestion.id);
            EXPECT_EQ(loaded.result->diagnostics.has_value(), test.diagnostics);
            EXPECT_EQ(loaded.lastAnalyzed, test.analyzed);
        } else {
            EXPECT_FALSE(loaded.lastAnalyzed.has_value());
        }
        EXPECT_EQ(kept, test.kept);
    }
}

// A result of the version that lost empty-pattern proposals is checked again
// against the observations it analysed; other versions are left alone.
TEST_F(HistoryStore, OlderResultFormatIsRecoveredOnlyForItsVersion)
{
    SavedState state;
    const auto observed = [](std::string id, double start, std::string title, std::string text) {
        Activity activity = reviewObservation(std::move(id), start, start + 30);
        activity.app = "Firefox";
        activity.bundleID = "firefox";
        activity.title = std::move(title);
        activity.text = std::move(text);
        return activity;
    };
    state.activities = sharedActivities({observed("work-1", -900, "Orders — Shop admin", "Order 1001 for Ada Lovelace"),
        observed("context", -800, "ChatGPT", "How could I copy orders faster?"),
        observed("work-2", -700, "Invoices — Ledger", "Invoice 55 for Ada Lovelace")});
    Opportunity lost = fixtures::groundedProposal();
    lost.hypothesis->pattern = "";
    AnalysisResult saved{.summary = std::string(SuggestionValidation::nothingKeptSummary), .opportunities = {}};
    saved.diagnostics = std::vector<AnalysisDiagnostic>{
        {std::string(SuggestionValidation::workflowChecksStage), {"work-1", "work-2"}, "Orders", {lost}, {}}};
    state.result = saved;
    state.lastAnalyzed = fixtures::reviewEpoch - 60;
    state.analyzedIDs = std::vector<std::string>{"work-1", "context", "work-2"};

    for (const std::int64_t version : {10, 9, 11}) {
        SCOPED_TRACE(version);
        state.analysisVersion = version;
        saveLoaded(state);
        const SavedState loaded = open()->load();
        ASSERT_TRUE(loaded.result.has_value());
        EXPECT_EQ(loaded.result->opportunities.size(), version == 10 ? 1U : 0U);
    }
}

// Temporary files that a crash left behind go after a clean load, but only
// those of this store's own writes; a failed load removes nothing.
TEST_F(HistoryStore, CleanLoadSweepsOnlyTheStoresOwnOrphanedTemporaryFiles)
{
    saveLoaded(recentState({"a"}));
    store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
    const fs::path frames = scope() / LocalStore::automaticFolderName;
    const std::string uuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";
    const std::string frameName = std::string(64, 'a') + ".jpg";
    const std::vector<fs::path> swept = {scope() / (".activity.json." + uuid + ".tmp"),
        scope() / (".attached-images.json." + uuid + ".tmp"), scope() / (".background-review.json." + uuid + ".tmp"),
        scope() / (".automatic-images.json." + uuid + ".tmp"), frames / ("." + frameName + "." + uuid + ".tmp"),
        scope() / (".redaction-scope.key." + uuid + ".tmp")};
    const std::vector<fs::path> kept = {scope() / (".notes.json." + uuid + ".tmp"),
        scope() / (".activity.json.0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.tmp"),
        scope() / (".activity.json." + uuid + ".tmp.old"), scope() / (".activity.json.not-a-uuid.tmp"),
        scope() / ("activity.json." + uuid + ".tmp"), frames / (".ABC.jpg." + uuid + ".tmp"),
        scope() / (".saved-workflows.json." + uuid + ".tmp")};
    for (const fs::path& path : swept)
        writeTextFile(path, "partial");
    // A kill just after the key was linked into place leaves its temporary
    // file as a second link to the key: the sweep takes the link, not the key.
    const fs::path key = scope() / LocalStore::keyFileName;
    const fs::path keyLink = scope() / (".redaction-scope.key.1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp");
    fs::create_hard_link(key, keyLink);
    const std::string keyBytes = readTextFile(key);
    for (const fs::path& path : kept)
        writeTextFile(path, "other");
    fs::create_directory(scope() / (".background-review.json." + uuid + ".tmp.d"));

    // A failed load removes nothing.
    writeTextFile(scope() / LocalStore::attachedImagesName, "[");
    const auto before = folderTree(scope());
    EXPECT_EQ(historyFailure([&] { open()->loadAndImages(); }), "DecodingError");
    EXPECT_EQ(folderTree(scope()), before);
    fs::remove(scope() / LocalStore::attachedImagesName);

    open()->loadAndImages();
    for (const fs::path& path : swept)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(scope() / (".background-review.json." + uuid + ".tmp.d")));
    EXPECT_FALSE(fs::exists(keyLink));
    EXPECT_EQ(readTextFile(key), keyBytes);
    EXPECT_EQ(fs::hard_link_count(key), 1U);
}

// A state document lost with its copies is a fresh start, whose first saves
// would empty the screenshot files: they are set aside in the scope folder
// instead, until they are as old as automatic frames may be, or the history
// is deleted.
TEST_F(HistoryStore, AFreshStartSetsTheScreenshotFilesAside)
{
    saveLoaded(recentState({"a"}));
    store->saveImages({fixtures::attachedImage("attached-1", "a")});
    store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
    const std::string attached = readTextFile(scope() / LocalStore::attachedImagesName);
    const std::string manifest = readTextFile(scope() / LocalStore::automaticManifestName);
    const auto frames = folderTree(scope() / LocalStore::automaticFolderName);
    fs::remove(stateFile());

    store = open();
    const LoadedScope loaded = store->loadAndImages();
    EXPECT_TRUE(loaded.attachedImages.empty());
    EXPECT_TRUE(loaded.automaticImages.empty());
    EXPECT_TRUE(store->loadAutomaticImages().empty());
    store->saveImages({});
    store->saveAutomaticImages({});
    store->save(SavedState());
    const fs::path aside = scope() / LocalStore::setAsideFolderName / "1778307200";
    ASSERT_EQ(fixtures::namesIn(aside.parent_path()), std::vector<std::string> {"1778307200"});
    EXPECT_EQ(readTextFile(aside / LocalStore::attachedImagesName), attached);
    EXPECT_EQ(readTextFile(aside / LocalStore::automaticManifestName), manifest);
    EXPECT_EQ(folderTree(aside / LocalStore::automaticFolderName), frames);

    // Loads with a state document leave them; one older than automatic
    // frames are kept removes them, and a name the store did not give stays.
    fs::create_directories(scope() / LocalStore::setAsideFolderName / "restored by hand");
    root.clock().advance(AutomaticScreenshotPolicy::retentionSeconds);
    open()->loadAndImages();
    EXPECT_TRUE(fs::exists(aside));
    root.clock().advance(1);
    open()->loadAndImages();
    EXPECT_EQ(fixtures::namesIn(scope() / LocalStore::setAsideFolderName),
        std::vector<std::string> {"restored by hand"});

    // A fresh start with empty screenshot files sets nothing aside; a
    // deletion of the history takes the set-aside folder along.
    fs::remove(stateFile());
    store = open();
    store->loadAndImages();
    EXPECT_EQ(fixtures::namesIn(scope() / LocalStore::setAsideFolderName),
        std::vector<std::string> {"restored by hand"});
    store->deleteHistory();
    EXPECT_FALSE(fs::exists(scope() / LocalStore::setAsideFolderName));
}

// A file that does not decode is named in the error, after the reader's own
// text and key path, so a user knows which file to restore. (A damaged
// review batch is set aside instead: review goes on without it.)
// The real calls, counting the mappings made.
class MappingCountingCalls : public fixtures::StoreFileCalls {
public:
    int maps = 0;
    void* map(void* address, size_t length, int protection, int flags, int fd, off_t offset) override
    {
        ++maps;
        return StoreFileCalls::map(address, length, protection, flags, fd, offset);
    }
};

// A document large enough to be mapped gives the same history as the read
// a writer holding it open forces, and the mapping outlives the decode.
TEST_F(HistoryStore, ALargeDocumentLoadsTheSameMappedOrRead)
{
    SavedState state;
    for (int i = 0; i < 400; ++i) {
        Activity observation = reviewObservation("large-" + std::to_string(i), -3600 + i, -3590 + i);
        observation.text.assign(3000, static_cast<char>('a' + i % 26));
        state.activities.emplace_back(std::move(observation));
    }
    saveLoaded(state);
    ASSERT_GT(fs::file_size(stateFile()), std::uintmax_t{1} << 20);

    MappingCountingCalls counting;
    const SavedState mapped = root.openAccount("owner@example.com", &counting)->load();
    EXPECT_GT(counting.maps, 0);
    const int writer = ::open(stateFile().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    counting.maps = 0;
    const SavedState read = root.openAccount("owner@example.com", &counting)->load();
    ::close(writer);
    EXPECT_EQ(counting.maps, 0);
    EXPECT_EQ(idsOf(mapped.activities), idsOf(state.activities));
    EXPECT_EQ(mapped.activities.back()->text, state.activities.back()->text);
    EXPECT_EQ(mapped.encoded(), read.encoded());
}

// The load's check of the queue keeps each entry's verdict of the built-in
// terms with the entry; what those terms refuse leaves the queue, and only
// the queue.
TEST_F(HistoryStore, AQueueReadFromDiskKeepsWhatTheBuiltInTermsAdmit)
{
    Activity blank = reviewObservation("blank-entry", -500, -490);
    blank.text = std::string(Activity::unreadableTextNotice);
    const std::vector<Activity> observed = {reviewObservation("work-entry", -700, -690),
        reviewObservation("vault-entry", -650, -640, fixtures::ObservedKind::excluded), blank,
        reviewObservation("chat-entry", -400, -390, fixtures::ObservedKind::context)};
    SavedState state;
    state.activities = sharedActivities(observed);
    state.pendingActivities = state.activities;
    state.automaticObservationIDs = idsOf(state.activities);
    saveLoaded(state);
    const std::string document = readTextFile(stateFile());
    ASSERT_NE(document.find("vault-entry"), std::string::npos);
    ASSERT_NE(document.find("blank-entry"), std::string::npos);

    const SavedState loaded = open()->load();
    EXPECT_EQ(idsOf(loaded.pendingActivities), (std::vector<std::string>{"work-entry", "chat-entry"}));
    EXPECT_EQ(idsOf(loaded.activities), idsOf(state.activities));
}

// With more than one file damaged, the load names the first it reads in
// order (the document, the attached screenshots, then the frames), however
// the reads overlap.
TEST_F(HistoryStore, ADamagedFileIsNamedInTheError)
{
    saveLoaded(withSavedWorkflow(recentState({"a"})));
    store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
    struct Case {
        std::string file;
        std::string bytes;
        std::string message;
        bool framesDamagedToo = false;
    };
    const std::vector<Case> cases = {
        {"activity.json", "{", "The data is not valid JSON. (in activity.json)"},
        {"attached-images.json", "{}", "is not an array (in attached-images.json)"},
        {"attached-images.json", R"([{"id":"x","observationID":"a","data":"%"}])",
            "[0].data: is not Base64 text (in attached-images.json)"},
        {"automatic-images.json", "[", "The data is not valid JSON. (in automatic-images.json)"},
        {"automatic-images.json", R"({"version":1})", "frames: required key is missing (in automatic-images.json)"},
        {"saved-workflows.json", "{", "The data is not valid JSON. (in saved-workflows.json)"},
        {"saved-workflows.previous.json", "{", "The data is not valid JSON. (in saved-workflows.previous.json)"},
        {"activity.json", "{", "The data is not valid JSON. (in activity.json)", true},
        {"attached-images.json", "{}", "is not an array (in attached-images.json)", true},
    };
    const fs::path manifest = scope() / LocalStore::automaticManifestName;
    const std::string manifestText = readTextFile(manifest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.bytes + (c.framesDamagedToo ? " and the frames" : ""));
        const fs::path file = scope() / c.file;
        const bool existed = fs::exists(file);
        const std::string original = existed ? readTextFile(file) : std::string();
        writeTextFile(file, c.bytes);
        if (c.framesDamagedToo)
            writeTextFile(manifest, "[");
        try {
            open()->loadAndImages();
            ADD_FAILURE() << "loaded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        if (existed)
            writeTextFile(file, original);
        else
            fs::remove(file);
        writeTextFile(manifest, manifestText);
    }
    EXPECT_NO_THROW(open()->loadAndImages());
}

// `text` with `key`'s first member given twice: `value` first, then the
// member as it stood.
std::string withRepeatedKey(const std::string& text, const std::string& key, const std::string& value)
{
    const std::string member = "\"" + key + "\":";
    const std::size_t at = text.find(member);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? text : text.substr(0, at) + member + value + "," + text.substr(at);
}

// A repeated key anywhere in a stored document, and a saved workflow whose
// revision is below 1, are damage on every reading path: the load names the
// file, the scope stays read-only and nothing is written back.
TEST_F(HistoryStore, ADamagedDocumentIsRefusedNamingItAndNothingIsWrittenBack)
{
    struct Case {
        const char* file;
        std::function<std::string(const std::string&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"activity.json",
            [](const std::string& text) { return text.substr(0, text.rfind('}')) + R"(,"activities":[]})"; },
            "activities: the key appears twice"},
        {"activity.json", [](const std::string& text) { return withRepeatedKey(text, "app", R"("Other")"); },
            "activities[0].app: the key appears twice"},
        {"activity.json", [](const std::string& text) { return withRepeatedKey(text, "hasSeededHistory", "false"); },
            "taskMemory.hasSeededHistory: the key appears twice"},
        {"activity.json", [](const std::string& text) { return withRepeatedKey(text, "automaticSharingScope", "\"x\""); },
            "automaticSharingScope: the key appears twice"},
        {"attached-images.json", [](const std::string& text) { return withRepeatedKey(text, "observationID", R"("b")"); },
            "[0].observationID: the key appears twice"},
        {"automatic-images.json", [](const std::string& text) { return withRepeatedKey(text, "version", "1"); },
            "version: the key appears twice"},
        {"saved-workflows.json", [](const std::string& text) { return withRepeatedKey(text, "checksum", R"("0")"); },
            "checksum: the key appears twice"},
        {"activity.json",
            [](const std::string& text) {
                const std::size_t at = text.find(R"("revision":1)");
                EXPECT_NE(at, std::string::npos);
                return text.substr(0, at) + R"("revision":0)" + text.substr(at + 12);
            },
            "taskMemory.records[0].revision: a saved workflow's revision is below 1"},
        {"activity.json",
            [](const std::string& text) {
                const std::size_t at = text.find(R"("revision":1)");
                return text.substr(0, at) + R"("revision":-1)" + text.substr(at + 12);
            },
            "taskMemory.records[0].revision: a saved workflow's revision is below 1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.file) + ": " + test.message);
        fs::remove_all(scope());
        store = open();
        SavedState state = withSavedWorkflow(recentState({"a"}));
        state.automaticSharingScope = "personal-openai";
        saveLoaded(state);
        store->saveImages({fixtures::attachedImage("attached-1", "a")});
        store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
        store->saveBackgroundReviewBatch(reviewBatch());
        const fs::path file = scope() / test.file;
        writeTextFile(file, test.damage(readTextFile(file)));
        const auto before = folderTree(scope());

        const auto started = open();
        try {
            started->loadAndImages();
            ADD_FAILURE() << "loaded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.what(), std::string(test.message) + " (in " + test.file + ")");
        }
        EXPECT_FALSE(started->isWritable());
        EXPECT_EQ(historyFailure([&] { started->saveImages({}); }), notLoaded);
        EXPECT_EQ(historyFailure([&] { started->saveIfChanged(state); }), notLoaded);
        EXPECT_EQ(folderTree(scope()), before);
    }

    // A review batch that does not read is set aside whole, as any damaged
    // batch is, and review goes on without it.
    fs::remove_all(scope());
    store = open();
    saveLoaded(recentState({"a"}));
    store->saveBackgroundReviewBatch(reviewBatch());
    const std::string batch = withRepeatedKey(readTextFile(batchFile()), "model", R"("x")");
    writeTextFile(batchFile(), batch);
    const auto started = open();
    started->loadAndImages();
    EXPECT_FALSE(started->loadBackgroundReviewBatch());
    EXPECT_EQ(readTextFile(scope() / LocalStore::rejectedReviewBatchName), batch);
}

TEST_F(HistoryStore, QueuedWritesRunInOrderAndASynchronousCallWaitsBehindThem)
{
    store->loadAndImages();
    const AnalysisImage frame = fixtures::automaticFrame("frame-1", "c", -10);
    std::vector<LocalStoreWrite> writes;
    writes.push_back(store->enqueueCapture(recentState({"a"}), std::nullopt));
    writes.push_back(store->enqueueCapture(recentState({"a", "b"}), std::vector<AnalysisImage>{frame}));
    store->save(recentState({"a", "b", "c"}));
    for (LocalStoreWrite& write : writes) {
        ASSERT_TRUE(write.isComplete());
        EXPECT_NO_THROW(write.get());
    }
    EXPECT_EQ(idsOf(open()->load().activities), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store->loadAutomaticImages(), std::vector<AnalysisImage>{frame});
    EXPECT_EQ(open()->loadAndImages().automaticImages, std::vector<AnalysisImage>{frame});
}

TEST_F(HistoryStore, FailedQueuedWriteWritesNoScreenshotsAndLeavesTheStoreReadOnly)
{
    saveLoaded(recentState({"a"}));
    const auto before = folderTree(scope());
    // The capture goes to the journal, or whole: neither can be written.
    calls.beforeOpen = [](const char* path) {
        const std::string name = fs::path(path).filename().string();
        return name == LocalStore::journalFileName || name.starts_with(".activity.json.") ? EIO : 0;
    };
    const LocalStoreWrite write = store->enqueueCapture(
        recentState({"a", "b"}), std::vector<AnalysisImage>{fixtures::automaticFrame("frame-1", "b", -10)});
    const LocalStoreWrite sameWrite = write;

    EXPECT_THROW(write.wait(), FileError);
    EXPECT_THROW(sameWrite.get(), FileError);
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(folderTree(scope()), before);
    calls.beforeOpen = nullptr;
    // The files are sound: the refusal repeats the write's own failure.
    EXPECT_EQ(historyFailure([&] { store->save(recentState({"a", "b"})); }), "FileError");
    EXPECT_EQ(historyFailure([&] { store->saveImages({}); }), "FileError");
}

// A start writes back what it loaded (the attached screenshots, the frames,
// the document); on a disk without a free byte, only what changed is
// written, so a start that changed nothing stays writable.
TEST_F(HistoryStore, AStartWritesBackOnlyWhatChanged)
{
    struct Case {
        const char* name;
        std::function<void(LocalStore&)> prepare;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](LocalStore&) {}, false},
        {"an attached screenshot's observation is gone",
            [](LocalStore& store) { store.saveImages({fixtures::attachedImage("attached-gone", "gone")}); }, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        calls.writeBudget.reset();
        fs::remove_all(scope());
        store = open();
        saveLoaded(recentState({"a"}));
        store->saveImages({fixtures::attachedImage("attached-1", "a")});
        store->saveAutomaticImages({fixtures::automaticFrame("frame-1", "a", -10)});
        const auto start = [&](std::shared_ptr<LocalStore>& started) {
            started = open();
            const LoadedScope loaded = started->loadAndImages();
            return historyFailure([&] {
                started->saveImages(loaded.attachedImages);
                started->saveAutomaticImages(loaded.automaticImages);
                started->saveIfChanged(loaded.state);
            });
        };
        ASSERT_EQ(start(store), "");
        test.prepare(*store);
        const auto before = folderTree(scope());

        calls.writeBudget = 0;
        std::shared_ptr<LocalStore> started;
        EXPECT_EQ(start(started), test.writes ? "FileError" : "");
        if (!test.writes) {
            EXPECT_TRUE(started->isWritable());
            EXPECT_EQ(folderTree(scope()), before);
        }
    }
}

// Out of space, a failed sync or a failed rename: the old document stays
// whole and loads, no temporary file is left, a direct save reports the
// failure and keeps the store writable, a queued one makes it read-only.
TEST_F(HistoryStore, FailedStateWriteKeepsTheOldDocument)
{
    const SavedState old = recentState({"a", "b"});
    SavedState larger = recentState({"a", "b", "c", "d"});
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const std::vector<Case> cases = {
        {"disk full at once", [&] { calls.writeBudget = 0; }},
        {"disk full part way", [&] { calls.writeBudget = 700; }},
        {"file sync fails", [&] { calls.failFileSync = true; }},
        {"rename fails", [&] { calls.beforeRename = [](const char*, const char*) { return EIO; }; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        store = open();
        saveLoaded(old);
        const std::string oldText = readTextFile(stateFile());
        test.fail();

        EXPECT_EQ(historyFailure([&] { store->save(larger); }), "FileError");
        EXPECT_TRUE(store->isWritable());
        EXPECT_EQ(readTextFile(stateFile()), oldText);
        EXPECT_FALSE(holdsEntryStartingWith(scope(), ".activity.json."));

        const LocalStoreWrite write = store->enqueueCapture(larger, std::nullopt);
        EXPECT_THROW(write.wait(), FileError);
        EXPECT_FALSE(store->isWritable());
        EXPECT_EQ(readTextFile(stateFile()), oldText);
        EXPECT_FALSE(holdsEntryStartingWith(scope(), ".activity.json."));

        calls.writeBudget.reset();
        calls.failFileSync = false;
        calls.beforeRename = nullptr;
        EXPECT_EQ(idsOf(open()->load().activities), (std::vector<std::string>{"a", "b"}));
    }
}

// Every kind of damage fails the load with its own error, and the store then
// refuses every write and deletion without changing a byte, leftover
// temporary files included.
TEST_F(HistoryStore, DamagedScopeLeavesTheStoreReadOnlyAndUntouched)
{
    const fs::path manifest = scope() / LocalStore::automaticManifestName;
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"state not JSON", [&] { writeTextFile(stateFile(), "{\"activities\":["); }, "DecodingError"},
        {"state without observations", [&] { writeTextFile(stateFile(), "{\"result\":null}"); }, "DecodingError"},
        {"state above its bound",
            [&] {
                writeTextFile(stateFile(), "");
                fs::resize_file(stateFile(), LocalStore::maximumStateBytes + 1);
            },
            "FileError"},
        {"state a link",
            [&] {
                fs::rename(stateFile(), scope() / "state-copy.json");
                fs::create_symlink("state-copy.json", stateFile());
            },
            "FileError"},
        {"attached screenshots undecodable",
            [&] { writeTextFile(scope() / LocalStore::attachedImagesName, R"([{"id":"x"}])"); }, "DecodingError"},
        {"attached screenshots an object",
            [&] { writeTextFile(scope() / LocalStore::attachedImagesName, "{}"); }, "DecodingError"},
        {"manifest a link",
            [&] {
                writeTextFile(scope() / "frames.json", R"({"frames":[],"version":1})");
                fs::create_symlink("frames.json", manifest);
            },
            std::string(LocalStore::screenshotFailure) + " (in automatic-images.json)"},
        {"batch a folder", [&] { fs::create_directory(batchFile()); }, reviewFile},
        {"batch a link", [&] { fs::create_symlink("nowhere", batchFile()); }, reviewFile},
        {"batch over its bound",
            [&] {
                writeTextFile(batchFile(), "");
                fs::resize_file(batchFile(), LocalStore::maximumReviewBatchBytes + 1);
            },
            reviewFile},
        {"copy with a wrong checksum",
            [&] {
                nlohmann::json envelope = JsonReader::parse(readTextFile(copyFile()));
                envelope["checksum"] = std::string(64, '0');
                writeTextFile(copyFile(), envelope.dump());
            },
            std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)"},
        {"only the previous copy", [&] { fs::rename(copyFile(), previousCopyFile()); },
            std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)"},
        {"state document missing beside the copies", [&] { fs::remove(stateFile()); },
            std::string(LocalStore::missingHistoryFailure) + " (in activity.json)"},
    };
    const std::string orphan = ".activity.json.0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const auto& entry : fs::directory_iterator(scope())) {
            if (entry.path().filename() != LocalStore::keyFileName)
                fs::remove_all(entry.path());
        }
        store = open();
        saveLoaded(withSavedWorkflow(recentState({"a"})));
        ASSERT_TRUE(fs::exists(copyFile()));
        writeTextFile(scope() / orphan, "partial");
        test.damage();
        const auto before = folderTree(scope());

        store = open();
        EXPECT_EQ(historyFailure([&] { store->loadAndImages(); }), test.failure);
        EXPECT_FALSE(store->isWritable());
        const std::vector<std::pair<const char*, std::function<void()>>> refused = {
            {"save", [&] { store->save(recentState({"a", "b"})); }},
            {"queued save", [&] { store->enqueueCapture(recentState({"a", "b"}), std::nullopt).wait(); }},
            {"saveImages", [&] { store->saveImages({}); }},
            {"saveBackgroundReviewBatch", [&] { store->saveBackgroundReviewBatch(std::nullopt); }},
            {"saveAutomaticImages", [&] { store->saveAutomaticImages({}); }},
            {"deleteHistory", [&] { store->deleteHistory(); }},
        };
        for (const auto& [name, write] : refused)
            EXPECT_EQ(historyFailure(write), notLoaded) << name;
        EXPECT_EQ(folderTree(scope()), before);
    }
}

// Copies that fail their check while saving stop the save before the state
// document, and the store refuses every later write and deletion.
TEST_F(HistoryStore, FailedCopyVerificationOnSaveLeavesTheStoreReadOnly)
{
    saveLoaded(withSavedWorkflow(recentState({"a"})));
    writeTextFile(copyFile(), "{}");
    const auto before = folderTree(scope());

    EXPECT_EQ(historyFailure([&] { store->save(withSavedWorkflow(recentState({"a", "b"}))); }),
        std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)");
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(historyFailure([&] { store->deleteHistory(); }), notLoaded);
    EXPECT_EQ(folderTree(scope()), before);
}

// A saved workflow that the state document lost comes back from its copy;
// the recovery read gives either copy and leaves the writable flag alone.
TEST_F(HistoryStore, LoadMergesTheCurrentCopyAndRecoveryReadsEither)
{
    saveLoaded(withSavedWorkflow(recentState({"a"})));
    writeTextFile(stateFile(), JsonWriter().write(recentState({"a"}).toJson()));

    const SavedState loaded = open()->load();
    ASSERT_TRUE(loaded.taskMemory.has_value());
    ASSERT_EQ(loaded.taskMemory->records.size(), 1U);
    EXPECT_EQ(loaded.taskMemory->records[0].id, "task-saved");

    fs::remove(stateFile());
    store = open();
    EXPECT_EQ(historyFailure([&] { store->loadAndImages(); }),
        std::string(LocalStore::missingHistoryFailure) + " (in activity.json)");
    const std::optional<SavedWorkflowSnapshot> current = store->loadWorkflowRecovery(false);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->taskMemory.records.at(0).id, "task-saved");
    EXPECT_FALSE(store->loadWorkflowRecovery(true).has_value());
    EXPECT_FALSE(store->isWritable());
}

} // namespace
} // namespace skeinwell
