#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/ScopeKey.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::permissionsOf;
using fixtures::readTextFile;
using fixtures::writeTextFile;

// Expects `open` to throw E and returns it, for a look at what it says.
template <class E, class Open>
E expectOpeningFails(Open&& open)
{
    try {
        open();
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "opened without the expected error";
    throw std::logic_error("no error");
}

TEST(LocalStoreOpeningTest, WithoutAServiceTheRootIsThePersonalScope)
{
    fixtures::StoreRoot root;
    fs::create_directories(root.root());
    fs::permissions(root.root(), fs::perms(0755));
    writeTextFile(root.root() / "activity.json", "{}");

    const auto store = root.open(std::nullopt, std::string("owner@example.com"));
    EXPECT_EQ(store->scopeIdentity(), "personal-openai");
    EXPECT_EQ(store->directory(), root.root());
    EXPECT_EQ(permissionsOf(root.root()), 0700u);
    EXPECT_EQ(fixtures::namesIn(root.root()),
        (std::vector<std::string> {"activity.json", "redaction-scope.key"}));
    EXPECT_EQ(store->redactionScopeKey().size(), 32u);
    EXPECT_EQ(permissionsOf(root.root() / "redaction-scope.key"), 0600u);
}

TEST(LocalStoreOpeningTest, AnAccountScopeIsAPrivateFolderUnderAccountsWithItsOwnKey)
{
    fixtures::StoreRoot root;
    const auto store = root.openAccount("Owner@Example.com");
    const fs::path scope = root.scopeOf("owner@example.com");
    EXPECT_EQ(store->directory(), scope);
    EXPECT_EQ(store->scopeIdentity(), scope.filename().string());
    for (const fs::path& folder : {root.root(), root.root() / "accounts", scope})
        EXPECT_EQ(permissionsOf(folder), 0700u) << folder;
    EXPECT_EQ(readTextFile(scope / "redaction-scope.key"), fixtures::keyText(*store));
    EXPECT_EQ(permissionsOf(scope / "redaction-scope.key"), 0600u);

    // The derived locations are in the scope folder, and making them touches
    // nothing on disk.
    EXPECT_EQ(store->file(), scope / "activity.json");
    EXPECT_EQ(store->analysisCache().directory(), scope / "analysis-checkpoints");
    EXPECT_EQ(store->setupCache().directory(), scope / "setup-checkpoints");
    EXPECT_EQ(store->evidenceLedger().directory(), scope / "evidence-parts");
    EXPECT_EQ(store->savedWorkflowsFile(), scope / "saved-workflows.json");
    EXPECT_EQ(store->previousWorkflowsFile(), scope / "saved-workflows.previous.json");
    EXPECT_EQ(fixtures::namesIn(scope), std::vector<std::string> {"redaction-scope.key"});

    // Another account and the signed-out scope are separate, with keys of
    // their own.
    const auto other = root.openAccount("other@example.com");
    const auto signedOut = root.open(std::string(fixtures::storeServiceURL), std::string("  "));
    EXPECT_TRUE(signedOut->scopeIdentity().starts_with("signed-out-"));
    EXPECT_NE(other->directory(), scope);
    EXPECT_NE(fixtures::keyText(*other), fixtures::keyText(*store));
    EXPECT_NE(fixtures::keyText(*signedOut), fixtures::keyText(*store));
}

TEST(LocalStoreOpeningTest, ReopeningKeepsTheKeyAndMakesItPrivateAgain)
{
    fixtures::StoreRoot root;
    const std::string key = fixtures::keyText(*root.openAccount("owner@example.com"));
    const fs::path keyFile = root.scopeOf("owner@example.com") / "redaction-scope.key";
    fs::permissions(keyFile, fs::perms(0644));
    fs::permissions(root.scopeOf("owner@example.com"), fs::perms(0755));

    const auto again = root.openAccount("owner@example.com");
    EXPECT_EQ(fixtures::keyText(*again), key);
    EXPECT_EQ(permissionsOf(keyFile), 0600u);
    EXPECT_EQ(permissionsOf(again->directory()), 0700u);
}

TEST(LocalStoreOpeningTest, WithoutABaseFolderTheStoreOpensUnderTheUsersDataFolder)
{
    fixtures::TemporaryFolder data;
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_DATA_HOME", (data.path() / "share").c_str(), 1);
    const auto store = LocalStore::open(std::nullopt, std::nullopt, std::nullopt, std::make_shared<ManualClock>());
    if (saved)
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(store->directory(), data.path() / "share" / "Skeinwell");
    EXPECT_EQ(permissionsOf(store->directory()), 0700u);
}

TEST(LocalStoreOpeningTest, AKeyOfTheWrongLengthIsRefusedAndLeftAsItIs)
{
    for (const std::size_t length : {0u, 31u, 33u, 4096u}) {
        SCOPED_TRACE(length);
        fixtures::StoreRoot root;
        const fs::path scope = root.scopeOf("owner@example.com");
        fs::create_directories(scope);
        const std::string bytes(length, 'k');
        writeTextFile(scope / "redaction-scope.key", bytes);
        fs::permissions(scope / "redaction-scope.key", fs::perms(0640));

        const AnalysisError error
            = expectOpeningFails<AnalysisError>([&] { root.openAccount("owner@example.com"); });
        EXPECT_STREQ(
            error.what(), "The local privacy key could not be read. Saved work has not been replaced. (in redaction-scope.key)");
        EXPECT_EQ(readTextFile(scope / "redaction-scope.key"), bytes);
        EXPECT_EQ(permissionsOf(scope / "redaction-scope.key"), 0640u);
    }
}

TEST(LocalStoreOpeningTest, WhatIsNotAFileOrFolderWhereOneBelongsStopsTheOpening)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& root, const fs::path& scope)> arrange;
    };
    const Case cases[] = {
        {"root is a file", [](const fs::path& root, const fs::path&) { writeTextFile(root, "x"); }},
        {"accounts is a file",
            [](const fs::path& root, const fs::path&) {
                fs::create_directories(root);
                writeTextFile(root / "accounts", "x");
            }},
        {"scope is a link to a folder",
            [](const fs::path& root, const fs::path& scope) {
                fs::create_directories(root / "elsewhere");
                fs::create_directories(scope.parent_path());
                fs::create_directory_symlink(root / "elsewhere", scope);
            }},
        {"key is a link to a good key",
            [](const fs::path& root, const fs::path& scope) {
                fs::create_directories(scope);
                writeTextFile(root / "key", std::string(32, 'k'));
                fs::create_symlink(root / "key", scope / "redaction-scope.key");
            }},
        {"key is a dangling link",
            [](const fs::path& root, const fs::path& scope) {
                fs::create_directories(scope);
                fs::create_symlink(root / "nothing", scope / "redaction-scope.key");
            }},
        {"key is a folder",
            [](const fs::path&, const fs::path& scope) { fs::create_directories(scope / "redaction-scope.key"); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        fixtures::StoreRoot root;
        const fs::path scope = root.scopeOf("owner@example.com");
        item.arrange(root.root(), scope);
        const auto before = fs::recursive_directory_iterator(root.root().parent_path());
        std::vector<fs::path> entries(begin(before), end(before));
        expectOpeningFails<FileError>([&] { root.openAccount("owner@example.com"); });
        const auto after = fs::recursive_directory_iterator(root.root().parent_path());
        // Nothing created, nothing removed, nothing followed.
        EXPECT_EQ(std::vector<fs::path>(begin(after), end(after)), entries);
        EXPECT_FALSE(fs::exists(root.root() / "nothing"));
    }
}

TEST(LocalStoreOpeningTest, AFailedKeyCreationLeavesNoKeyAndTheNextOpeningMakesAWholeOne)
{
    fixtures::StoreRoot root;
    const fs::path scope = root.scopeOf("owner@example.com");
    fs::create_directories(scope);
    // Left behind by an earlier crash: never taken for the key.
    const std::string leftover(32, 'L');
    writeTextFile(scope / ".redaction-scope.key.0a1b.tmp", leftover);

    fixtures::StoreFileCalls calls;
    calls.beforeLink = [](const char*, const char*) { return ENOSPC; };
    const FileError error = expectOpeningFails<FileError>([&] { root.openAccount("owner@example.com", &calls); });
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_EQ(fixtures::namesIn(scope), std::vector<std::string> {".redaction-scope.key.0a1b.tmp"});

    const auto store = root.openAccount("owner@example.com");
    EXPECT_EQ(readTextFile(scope / "redaction-scope.key"), fixtures::keyText(*store));
    EXPECT_NE(fixtures::keyText(*store), leftover);
    EXPECT_EQ(readTextFile(scope / ".redaction-scope.key.0a1b.tmp"), leftover);
}

TEST(LocalStoreOpeningTest, AKeyThatAppearsWhileOneIsCreatedIsNeverReplaced)
{
    fixtures::StoreRoot root;
    const fs::path keyFile = root.scopeOf("owner@example.com") / "redaction-scope.key";
    const std::string theirs(32, 'T');
    fixtures::StoreFileCalls calls;
    calls.beforeLink = [&](const char*, const char* to) {
        if (fs::path(to) == keyFile)
            writeTextFile(keyFile, theirs);
        return 0;
    };
    const FileError error = expectOpeningFails<FileError>([&] { root.openAccount("owner@example.com", &calls); });
    EXPECT_EQ(error.code(), std::errc::file_exists);
    EXPECT_EQ(error.path(), keyFile);
    EXPECT_EQ(readTextFile(keyFile), theirs);
    EXPECT_EQ(fixtures::keyText(*root.openAccount("owner@example.com")), theirs);
}

TEST(LocalStoreQueueTest, FileWorkRunsOnTheStorageQueueAndMayCallTheStoreFromThere)
{
    fixtures::StoreRoot root;
    const auto store = root.openAccount("owner@example.com");
    EXPECT_FALSE(store->isWritable());
    EXPECT_FALSE(store->isOnStorageQueue());
    EXPECT_THROW(store->setWritable(true), std::logic_error);

    const std::thread::id caller = std::this_thread::get_id();
    const bool nested = store->onStorageQueue([&] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        store->setWritable(true);
        // Inline on the queue: no wait on itself.
        return store->onStorageQueue([&] { return store->isOnStorageQueue() && store->isWritable(); });
    });
    EXPECT_TRUE(nested);
    EXPECT_TRUE(store->isWritable());
    EXPECT_THROW(store->onStorageQueue([]() -> int { throw std::runtime_error("disk"); }), std::runtime_error);
}

TEST(LocalStoreQueueTest, AQueuedWriteMayOutliveEveryOtherOwnerOfTheStore)
{
    fixtures::StoreRoot root;
    auto store = root.openAccount("owner@example.com");
    LocalStoreWrite gate;
    LocalStoreWrite write;
    store->enqueueOnStorageQueue([store, gate, write]() mutable {
        gate.wait();
        write.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    });
    store.reset();
    gate.complete();
    EXPECT_THROW(write.wait(), std::runtime_error);
}

TEST(LocalStoreWriteTest, EveryAwaiterOfOneWriteReceivesItsFirstOutcome)
{
    ManualClock clock;
    ManualExecutor main(clock);
    LocalStoreWrite write;
    std::vector<std::string> seen;
    const auto record = [&seen](LocalStoreWrite finished) {
        try {
            finished.get();
            seen.push_back("ok");
        } catch (const FileError& error) {
            seen.push_back(error.path().string());
        }
    };
    write.then(main, record);
    std::thread worker([write, &seen] { EXPECT_THROW(write.wait(), FileError); });
    EXPECT_TRUE(write.fail(std::make_exception_ptr(
        FileError(std::make_error_code(std::errc::io_error), "/scope/activity.json", "write"))));
    EXPECT_FALSE(write.complete());
    worker.join();
    write.then(main, record); // after completion: served at once
    EXPECT_TRUE(seen.empty()); // posted, never run on the completing thread
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string> {"/scope/activity.json", "/scope/activity.json"}));

    LocalStoreWrite succeeded;
    succeeded.complete();
    EXPECT_NO_THROW(succeeded.wait());
    succeeded.then(main, record);
    main.runUntilIdle();
    EXPECT_EQ(seen.back(), "ok");
}

} // namespace
} // namespace skeinwell
