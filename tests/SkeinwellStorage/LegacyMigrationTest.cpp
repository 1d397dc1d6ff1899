#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/LegacyMigration.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"
#include "tests/Support/GuideFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::folderTree;
using fixtures::namesIn;
using fixtures::permissionsOf;
using fixtures::readTextFile;
using fixtures::writeTextFile;

// Writes a file, creating the folders it needs.
void writeFileIn(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    writeTextFile(file, bytes);
}

// A storage root holding the older layout: a state document, a folder of
// cached answers and the old privacy key.
class LegacyMigrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root.root() / "analysis-checkpoints");
        writeTextFile(root.root() / "activity.json", "legacy state");
        writeTextFile(root.root() / "analysis-checkpoints" / "a.json", "answer");
        writeTextFile(root.root() / "redaction-scope.key", legacyKey);
    }

    std::string ownerRecord() const { return readTextFile(root.root() / "legacy-owner.json"); }
    static std::string recordFor(const std::string& scope)
    {
        return LegacyOwner {LegacyOwner::currentVersion, scope}.encoded();
    }

    fixtures::StoreRoot root;
    const std::string legacyKey = std::string(32, 'K');
};

TEST_F(LegacyMigrationTest, TheFirstSignedInAccountClaimsTheOlderLayout)
{
    const auto store = root.openAccount("owner@example.com");
    const fs::path scope = store->directory();
    EXPECT_EQ(ownerRecord(), R"({"version":1,"scope":")" + store->scopeIdentity() + R"("})");
    EXPECT_EQ(permissionsOf(root.root() / "legacy-owner.json"), 0600u);
    EXPECT_EQ(namesIn(root.root()), (std::vector<std::string> {"accounts", "legacy-owner.json"}));
    EXPECT_EQ(readTextFile(scope / "activity.json"), "legacy state");
    EXPECT_EQ(readTextFile(scope / "analysis-checkpoints" / "a.json"), "answer");
    // The old key keeps the saved pseudonyms readable.
    EXPECT_EQ(fixtures::keyText(*store), legacyKey);

    // Another account takes nothing, even what is left behind later. The
    // owner takes a cache left behind on its next opening, but not history
    // files: its scope has a history now, and those belong to another one.
    writeTextFile(root.root() / "background-review.json", "left behind");
    fs::create_directories(root.root() / "setup-checkpoints");
    const auto other = root.openAccount("other@example.com");
    EXPECT_EQ(namesIn(other->directory()), std::vector<std::string> {"redaction-scope.key"});
    EXPECT_NE(fixtures::keyText(*other), legacyKey);
    EXPECT_FALSE(other->adoptedIdentity());
    EXPECT_EQ(root.openAccount("owner@example.com")->adoptedIdentity(), std::string(LocalStore::personalIdentity));
    EXPECT_TRUE(fs::is_directory(scope / "setup-checkpoints"));
    EXPECT_FALSE(fs::exists(scope / "background-review.json"));
    EXPECT_EQ(readTextFile(root.root() / "background-review.json"), "left behind");
    EXPECT_EQ(ownerRecord(), recordFor(store->scopeIdentity()));
}

TEST_F(LegacyMigrationTest, NoOneButASignedInAccountMigrates)
{
    root.open(std::nullopt, std::string("owner@example.com"));
    root.open(std::string(fixtures::storeServiceURL), std::nullopt);
    root.open(std::string(fixtures::storeServiceURL), std::string(" \n"));
    EXPECT_FALSE(fs::exists(root.root() / "legacy-owner.json"));
    EXPECT_EQ(readTextFile(root.root() / "activity.json"), "legacy state");
    EXPECT_EQ(readTextFile(root.root() / "redaction-scope.key"), legacyKey);
}

TEST_F(LegacyMigrationTest, AScopeWithAHistoryOfItsOwnTakesNoHistoryFile)
{
    const fs::path scope = root.scopeOf("owner@example.com");
    fs::create_directories(scope);
    writeTextFile(scope / "activity.json", "account state");

    // A cache folder appears in the scope between the check and the move.
    writeFileIn(root.root() / "evidence-parts" / "e.json", "legacy evidence");
    fixtures::StoreFileCalls calls;
    calls.beforeRename = [&](const char* from, const char*) {
        if (fs::path(from).filename() == "evidence-parts" && !fs::exists(scope / "evidence-parts"))
            writeFileIn(scope / "evidence-parts" / "e.json", "account evidence");
        return 0;
    };
    const auto store = root.openAccount("owner@example.com", &calls);
    EXPECT_EQ(readTextFile(scope / "activity.json"), "account state");
    EXPECT_EQ(readTextFile(root.root() / "activity.json"), "legacy state");
    EXPECT_EQ(readTextFile(root.root() / "redaction-scope.key"), legacyKey);
    EXPECT_NE(fixtures::keyText(*store), legacyKey);
    EXPECT_EQ(readTextFile(scope / "analysis-checkpoints" / "a.json"), "answer");
    EXPECT_EQ(readTextFile(scope / "evidence-parts" / "e.json"), "account evidence");
    EXPECT_EQ(readTextFile(root.root() / "evidence-parts" / "e.json"), "legacy evidence");
}

TEST_F(LegacyMigrationTest, TheFirstFailedMoveStopsTheOpeningAndTheNextOpeningFinishes)
{
    fixtures::StoreFileCalls calls;
    calls.beforeRename = [](const char* from, const char*) {
        return fs::path(from).filename() == "analysis-checkpoints" ? EXDEV : 0;
    };
    const fs::path scope = root.scopeOf("owner@example.com");
    EXPECT_THROW(root.openAccount("owner@example.com", &calls), FileError);
    EXPECT_EQ(readTextFile(scope / "activity.json"), "legacy state");
    EXPECT_EQ(readTextFile(scope / "redaction-scope.key"), legacyKey);
    EXPECT_TRUE(fs::exists(root.root() / "analysis-checkpoints" / "a.json"));

    // A history move cut short is finished too, though the scope now holds
    // history files: the marker says the move is under way.
    fixtures::StoreRoot other;
    writeFileIn(other.root() / "activity.json", "legacy state");
    writeTextFile(other.root() / "attached-images.json", "[]");
    calls.beforeRename = [](const char* from, const char*) {
        return fs::path(from).filename() == "activity.json" ? EIO : 0;
    };
    EXPECT_THROW(other.openAccount("owner@example.com", &calls), FileError);
    const fs::path otherScope = other.scopeOf("owner@example.com");
    EXPECT_TRUE(fs::exists(otherScope / LegacyOwner::migrationMarkerName));
    EXPECT_TRUE(fs::exists(otherScope / "attached-images.json"));
    other.openAccount("owner@example.com");
    EXPECT_EQ(readTextFile(otherScope / "activity.json"), "legacy state");
    EXPECT_FALSE(fs::exists(otherScope / LegacyOwner::migrationMarkerName));

    root.openAccount("owner@example.com");
    EXPECT_EQ(namesIn(root.root()), (std::vector<std::string> {"accounts", "legacy-owner.json"}));
}

// The history files in the root (all of them, each alone, all but each)
// move whole into a scope without any, with the same bytes; none moves into
// a scope that holds one.
TEST(LegacyMigrationTable, TheHistoryFilesMoveTogetherOrNotAtAll)
{
    constexpr std::size_t names = LocalStore::legacyHistoryFiles.size();
    constexpr unsigned all = (1U << names) - 1;
    std::vector<unsigned> table = {all};
    for (std::size_t i = 0; i < names; ++i) {
        table.push_back(1U << i);
        table.push_back(all & ~(1U << i));
    }
    for (const unsigned present : table) {
        for (const bool scopeHasHistory : {false, true}) {
            SCOPED_TRACE(std::to_string(present) + (scopeHasHistory ? " into a scope with a history" : ""));
            fixtures::StoreRoot root;
            for (std::size_t i = 0; i < names; ++i) {
                if ((present & (1U << i)) == 0)
                    continue;
                const std::string_view name = LocalStore::legacyHistoryFiles[i];
                const fs::path file = root.root() / name;
                if (name == LocalStore::automaticFolderName)
                    writeFileIn(file / (std::string(64, 'a') + ".jpg"), "frame");
                else
                    writeFileIn(file, name == LocalStore::keyFileName ? std::string(32, 'K') : std::string(name));
            }
            const fs::path scope = root.scopeOf("owner@example.com");
            if (scopeHasHistory)
                writeFileIn(scope / "saved-workflows.json", "the account's own");
            const auto before = folderTree(root.root());

            root.openAccount("owner@example.com");
            const auto after = folderTree(scope);
            for (std::size_t i = 0; i < names; ++i) {
                const std::string name(LocalStore::legacyHistoryFiles[i]);
                if ((present & (1U << i)) == 0)
                    continue;
                EXPECT_EQ(fs::exists(root.root() / name), scopeHasHistory) << name;
                if (!scopeHasHistory) {
                    EXPECT_EQ(after.at(name), before.at(name)) << name;
                }
            }
            EXPECT_FALSE(fs::exists(scope / LegacyOwner::migrationMarkerName));
        }
    }
}

TEST_F(LegacyMigrationTest, AnEmptyRootWritesNoRecord)
{
    fixtures::StoreRoot empty;
    fs::create_directories(empty.root());
    writeTextFile(empty.root() / "unrelated.json", "{}");
    empty.openAccount("owner@example.com");
    EXPECT_EQ(namesIn(empty.root()), (std::vector<std::string> {"accounts", "unrelated.json"}));
}

TEST_F(LegacyMigrationTest, ARecordOfAnotherScopeOrVersionMovesNothing)
{
    const std::string owner = LocalStore::identity(fixtures::storeServiceURL, std::string("owner@example.com"));
    for (const std::string& record : {recordFor("account-other"), std::string(R"({"version":2,"scope":")") + owner + "\"}",
             std::string(R"({"scope":")") + owner + R"(","version":1,"extra":true})" + " "}) {
        SCOPED_TRACE(record);
        writeTextFile(root.root() / "legacy-owner.json", record);
        const bool owned = record.find("extra") != std::string::npos;
        const auto store = root.openAccount("owner@example.com");
        EXPECT_EQ(fs::exists(root.root() / "activity.json"), !owned);
        EXPECT_EQ(ownerRecord(), record);
        // A scope that holds a key of its own has a history of its own.
        fs::remove_all(store->directory());
    }
}

TEST_F(LegacyMigrationTest, AnUnreadableRecordStopsTheOpeningAndMovesNothing)
{
    for (const char* record : {"", "{", "[]", R"({"version":"1","scope":"x"})", R"({"version":1.5,"scope":"x"})",
             R"({"scope":"x"})", R"({"version":1,"scope":null})"}) {
        SCOPED_TRACE(record);
        writeTextFile(root.root() / "legacy-owner.json", record);
        EXPECT_THROW(root.openAccount("owner@example.com"), DecodingError);
        EXPECT_EQ(readTextFile(root.root() / "activity.json"), "legacy state");
        EXPECT_EQ(ownerRecord(), record);
    }
    fs::remove(root.root() / "legacy-owner.json");
    fs::create_symlink(root.root() / "elsewhere.json", root.root() / "legacy-owner.json");
    EXPECT_THROW(root.openAccount("owner@example.com"), FileError);
    EXPECT_FALSE(fs::exists(root.root() / "elsewhere.json"));
    writeTextFile(root.root() / "elsewhere.json", std::string(LegacyOwner::maximumFileBytes + 1, ' '));
    fs::remove(root.root() / "legacy-owner.json");
    fs::rename(root.root() / "elsewhere.json", root.root() / "legacy-owner.json");
    EXPECT_THROW(root.openAccount("owner@example.com"), FileError);
    EXPECT_TRUE(fs::exists(root.root() / "activity.json"));
}

TEST_F(LegacyMigrationTest, ARecordThatAppearsWhileClaimingCountsOnlyWhenItNamesThisOwner)
{
    const std::string owner = LocalStore::identity(fixtures::storeServiceURL, std::string("owner@example.com"));
    for (const std::string& theirs : {recordFor(owner), recordFor("account-other"), std::string("{")}) {
        SCOPED_TRACE(theirs);
        fixtures::StoreRoot racing;
        fs::create_directories(racing.root());
        writeTextFile(racing.root() / "activity.json", "legacy state");
        fixtures::StoreFileCalls calls;
        calls.beforeLink = [&](const char*, const char* to) {
            if (fs::path(to).filename() == "legacy-owner.json")
                writeTextFile(to, theirs);
            return 0;
        };
        const bool accepted = theirs == recordFor(owner);
        if (accepted) {
            racing.openAccount("owner@example.com", &calls);
            EXPECT_FALSE(fs::exists(racing.root() / "activity.json"));
            EXPECT_EQ(permissionsOf(racing.root() / "legacy-owner.json"), 0600u);
        } else {
            try {
                racing.openAccount("owner@example.com", &calls);
                ADD_FAILURE() << "opened";
            } catch (const FileError& error) {
                EXPECT_EQ(error.code(), std::errc::file_exists);
            }
            EXPECT_TRUE(fs::exists(racing.root() / "activity.json"));
        }
        EXPECT_EQ(readTextFile(racing.root() / "legacy-owner.json"), theirs);
    }
}

// The personal scope's history as this build writes it into the storage
// root: an observation, a saved workflow whose guide was prepared in the
// personal scope, an attached and an automatic screenshot.
void writePersonalHistory(const fixtures::StoreRoot& root)
{
    const auto store = root.open(std::nullopt, std::nullopt);
    store->loadAndImages();
    SavedState state;
    state.activities.emplace_back(fixtures::reviewObservation("obs-1", -120, -60));
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(3);
    made.requirements.accountScope = sha256Hex(LocalStore::personalIdentity);
    made.seal();
    TaskMemory::Record record;
    record.id = "task-1";
    record.current = fixtures::plainSuggestion("task-1", "Tag new VIP signups", {"obs-1"});
    record.current.researchedSetup = made.guide;
    record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    record.lastSeen = fixtures::reviewEpoch - 60;
    state.taskMemory = TaskMemory();
    state.taskMemory->records.push_back(record);
    store->save(state);
    store->saveImages({fixtures::attachedImage("attached-1", "obs-1")});
    store->saveAutomaticImages({fixtures::automaticFrame("automatic-1", "obs-1", -30)});
    // A capture merged into the observation since: it is in the capture
    // journal only.
    fixtures::recordMergedCapture(state, false);
    store->enqueueCapture(state, std::nullopt).wait();
    ASSERT_TRUE(fs::exists(root.root() / LocalStore::journalFileName));
}

// The samples of obs-1 once the journalled capture is in.
constexpr std::int64_t journalledSamples = 2;

// What an account that took over that history loads.
void expectWholePersonalHistory(LocalStore& store)
{
    LoadedScope loaded;
    ASSERT_NO_THROW(loaded = store.loadAndImages());
    EXPECT_EQ(fixtures::idsOf(loaded.state.activities), std::vector<std::string> {"obs-1"});
    EXPECT_FALSE(loaded.journalNotice) << *loaded.journalNotice;
    EXPECT_FALSE(loaded.framesNotice) << *loaded.framesNotice;
    if (!loaded.state.activities.empty()) {
        EXPECT_EQ(loaded.state.activities.back()->samples, journalledSamples) << "the journal's capture";
    }
    ASSERT_TRUE(loaded.state.taskMemory);
    EXPECT_EQ(loaded.state.taskMemory->records.size(), 1U);
    EXPECT_EQ(loaded.attachedImages.size(), 1U);
    EXPECT_EQ(store.loadAutomaticImages().size(), 1U);
}

// Using the app without the AI service and then with it: the account takes
// the whole personal history, its saved workflows and their guides included,
// and saves it under its own identity.
TEST(LegacyHistoryMove, AnAccountTakesOverThePersonalHistoryAndSavesIt)
{
    fixtures::StoreRoot root;
    writePersonalHistory(root);
    const std::string personalKey = readTextFile(root.root() / LocalStore::keyFileName);
    const auto store = root.openAccount("owner@example.com");
    EXPECT_EQ(fixtures::keyText(*store), personalKey);
    expectWholePersonalHistory(*store);
    const SavedState loaded = store->load();
    ASSERT_NO_THROW(store->save(loaded));
    EXPECT_TRUE(store->isWritable());
    const std::optional<SavedWorkflowSnapshot> copy = store->loadWorkflowRecovery(false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->scopeIdentity, store->scopeIdentity());
    expectWholePersonalHistory(*root.openAccount("owner@example.com"));

    // Only the account that claimed the older layout takes the personal
    // scope's copies as its own.
    fixtures::StoreRoot other;
    writePersonalHistory(other);
    const fs::path scope = other.scopeOf("someone@example.com");
    fs::create_directories(scope);
    for (std::string_view name : LocalStore::legacyHistoryFiles)
        if (fs::exists(other.root() / name))
            fs::rename(other.root() / name, scope / name);
    try {
        other.openAccount("someone@example.com")->loadAndImages();
        ADD_FAILURE() << "loaded another scope's copies";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), std::string(WorkflowSnapshotStore::verificationFailure) + " (in saved-workflows.json)");
    }
}

// The personal scope's start on a root: it loads, then writes back what it
// loaded as start-up does.
void startPersonalScope(const fixtures::StoreRoot& root)
{
    const auto store = root.open(std::nullopt, std::nullopt);
    const LoadedScope loaded = store->loadAndImages();
    store->saveImages(loaded.attachedImages);
    store->saveAutomaticImages(loaded.automaticImages);
    store->saveIfChanged(loaded.state);
}

// The move stopped at each file-system call in turn, as a crash would stop
// it, then a start of the personal scope, whose folder is the root, then
// one of the account: the personal start neither loads nor empties the
// half that already moved (it finishes the move), and the account loads
// the whole history, its frame and journalled capture included.
TEST(LegacyHistoryMove, AMoveStoppedAtAnyCallLeavesALoadableLayout)
{
    fixtures::StoreRoot prepared;
    writePersonalHistory(prepared);
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stopped at call " + std::to_string(stopAt));
        fixtures::StoreRoot root;
        fs::copy(prepared.root(), root.root(), fs::copy_options::recursive);
        fixtures::StoreFileCalls calls;
        int count = 0;
        const auto stop = [&] { return ++count == stopAt ? EIO : 0; };
        calls.beforeOpen = [&](const char*) { return stop(); };
        calls.beforeLink = [&](const char*, const char*) { return stop(); };
        calls.beforeRename = [&](const char*, const char*) { return stop(); };
        calls.beforeUnlink = [&](const char*) { return stop(); };
        bool opened = false;
        try {
            root.openAccount("owner@example.com", &calls);
            opened = true;
        } catch (const std::exception&) {
        }
        if (count < stopAt) {
            EXPECT_TRUE(opened);
            EXPECT_GT(stopAt, 10);
            break;
        }
        EXPECT_NO_THROW(startPersonalScope(root));
        expectWholePersonalHistory(*root.openAccount("owner@example.com"));
        for (std::string_view name : {"saved-workflows.json", LocalStore::journalFileName.data()})
            EXPECT_FALSE(fs::exists(root.root() / name)) << name;
    }
}

// An earlier version moved the history without its capture journal: the
// journal left in the root goes to the account, whose load applies it,
// whichever scope opens first; the personal scope never drops it with a
// document of its own.
TEST(LegacyHistoryMove, AJournalLeftInTheRootByAnEarlierMoveReachesTheAccount)
{
    for (const bool personalFirst : {false, true}) {
        SCOPED_TRACE(personalFirst ? "the personal scope opens first" : "the account opens first");
        fixtures::StoreRoot root;
        writePersonalHistory(root);
        const fs::path journal = root.root() / LocalStore::journalFileName;
        const std::string journalBytes = readTextFile(journal);
        fs::rename(journal, root.root() / "kept-journal");
        root.openAccount("owner@example.com");
        fs::rename(root.root() / "kept-journal", journal);

        if (personalFirst)
            startPersonalScope(root);
        const auto store = root.openAccount("owner@example.com");
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(readTextFile(store->directory() / LocalStore::journalFileName), journalBytes);
        expectWholePersonalHistory(*store);
    }
}

TEST(LegacyOwnerTest, WritesBothKeysInOrderAndReadsWhatItWrote)
{
    const LegacyOwner owner {1, "account-/\"x\""};
    EXPECT_EQ(owner.encoded(), R"({"version":1,"scope":"account-\/\"x\""})");
    fixtures::expectRoundTrip(owner);
}

} // namespace
} // namespace skeinwell
