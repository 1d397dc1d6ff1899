#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/LegacyMigration.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::namesIn;
using fixtures::permissionsOf;
using fixtures::readTextFile;
using fixtures::writeTextFile;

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

    // Another account takes nothing, even what is left behind later; the
    // owner takes it on its next opening.
    writeTextFile(root.root() / "background-review.json", "left behind");
    const auto other = root.openAccount("other@example.com");
    EXPECT_EQ(namesIn(other->directory()), std::vector<std::string> {"redaction-scope.key"});
    EXPECT_NE(fixtures::keyText(*other), legacyKey);
    root.openAccount("owner@example.com");
    EXPECT_EQ(readTextFile(scope / "background-review.json"), "left behind");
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

TEST_F(LegacyMigrationTest, ANameAlreadyInTheScopeStaysInTheRoot)
{
    const fs::path scope = root.scopeOf("owner@example.com");
    fs::create_directories(scope);
    writeTextFile(scope / "activity.json", "account state");

    // One more appears in the scope between the check and the move.
    fixtures::StoreFileCalls calls;
    calls.beforeRename = [&](const char* from, const char*) {
        if (fs::path(from).filename() == "redaction-scope.key" && !fs::exists(scope / "redaction-scope.key"))
            writeTextFile(scope / "redaction-scope.key", std::string(32, 'A'));
        return 0;
    };
    const auto store = root.openAccount("owner@example.com", &calls);
    EXPECT_EQ(readTextFile(scope / "activity.json"), "account state");
    EXPECT_EQ(readTextFile(root.root() / "activity.json"), "legacy state");
    EXPECT_EQ(readTextFile(root.root() / "redaction-scope.key"), legacyKey);
    EXPECT_EQ(fixtures::keyText(*store), std::string(32, 'A'));
    EXPECT_EQ(readTextFile(scope / "analysis-checkpoints" / "a.json"), "answer");
}

TEST_F(LegacyMigrationTest, TheFirstFailedMoveStopsTheOpeningWithEarlierNamesMoved)
{
    fixtures::StoreFileCalls calls;
    calls.beforeRename = [](const char* from, const char*) {
        return fs::path(from).filename() == "analysis-checkpoints" ? EXDEV : 0;
    };
    const fs::path scope = root.scopeOf("owner@example.com");
    EXPECT_THROW(root.openAccount("owner@example.com", &calls), FileError);
    EXPECT_EQ(readTextFile(scope / "activity.json"), "legacy state");
    EXPECT_TRUE(fs::exists(root.root() / "analysis-checkpoints" / "a.json"));
    EXPECT_EQ(readTextFile(root.root() / "redaction-scope.key"), legacyKey);
    EXPECT_FALSE(fs::exists(scope / "redaction-scope.key"));

    root.openAccount("owner@example.com");
    EXPECT_EQ(namesIn(root.root()), (std::vector<std::string> {"accounts", "legacy-owner.json"}));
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

TEST(LegacyOwnerTest, WritesBothKeysInOrderAndReadsWhatItWrote)
{
    const LegacyOwner owner {1, "account-/\"x\""};
    EXPECT_EQ(owner.encoded(), R"({"version":1,"scope":"account-\/\"x\""})");
    fixtures::expectRoundTrip(owner);
}

} // namespace
} // namespace skeinwell
