#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;
using fixtures::automaticFrame;
using fixtures::jpegBytes;

std::string screenshotFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeScreenshotFileText(const fs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string nameOf(const AnalysisImage& image) { return *image.visualFingerprint + ".jpg"; }

// An opened, loaded scope store whose frames sit a little before the clock.
class ScreenshotStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = root.openAccount("owner@example.com", &calls);
        store->onStorageQueue([this] { store->setWritable(true); });
    }

    fs::path manifest() const { return store->directory() / LocalStore::automaticManifestName; }
    fs::path folder() const { return store->directory() / LocalStore::automaticFolderName; }
    std::vector<AnalysisImage> load() { return store->onStorageQueue([this] { return store->loadAutomaticImages(); }); }
    void save(const std::vector<AnalysisImage>& images)
    {
        store->onStorageQueue([&] { store->saveAutomaticImages(images); });
    }
    static std::vector<AnalysisImage> frames(int count, std::size_t size = 64)
    {
        std::vector<AnalysisImage> images;
        for (int i = 0; i < count; ++i)
            images.push_back(automaticFrame("frame-" + std::to_string(i), "obs-" + std::to_string(i), -1000.0 + i,
                50, jpegBytes(static_cast<std::uint32_t>(i + 1), size)));
        return images;
    }

    fixtures::StoreRoot root;
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store;
};

TEST_F(ScreenshotStore, SavedFramesLoadBackWithTheirBytesAndTheManifestHoldsNone)
{
    const std::vector<AnalysisImage> images = frames(3);
    save(images);
    EXPECT_EQ(load(), images);

    const nlohmann::json stored = JsonReader::parse(screenshotFileText(manifest()));
    EXPECT_EQ(stored.at("version"), 1);
    ASSERT_EQ(stored.at("frames").size(), 3U);
    EXPECT_EQ(stored.at("frames")[0].at("file"), nameOf(images[0]));
    EXPECT_EQ(stored.at("frames")[0].at("image").at("data"), "");
    EXPECT_EQ(fs::status(manifest()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder() / nameOf(images[1])).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ScreenshotStore, AbsentManifestIsAnEmptyList)
{
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(store->isWritable());
}

// Every damage to stored screenshots fails the load, leaves the store
// read-only and changes no byte.
TEST_F(ScreenshotStore, DamagedFilesFailTheLoadAndChangeNothing)
{
    const std::string screenshot(LocalStore::screenshotFailure);
    const std::string altered = "altered";
    const std::vector<AnalysisImage> images = frames(2);
    const fs::path firstFile = folder() / nameOf(images[0]);
    const std::string inManifest = screenshot + " (in automatic-images.json)";
    const std::string inFirstFile = screenshot + " (in automatic-screenshots/" + nameOf(images[0]) + ")";
    const std::string inFolder = screenshot + " (in automatic-screenshots)";
    auto editManifest = [this](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json json = JsonReader::parse(screenshotFileText(manifest()));
        edit(json);
        writeScreenshotFileText(manifest(), json.dump());
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message; // empty: a FileError; "altered": the frame check's own message
    };
    const std::vector<Case> cases = {
        {"manifest is a folder",
            [&] {
                fs::remove(manifest());
                fs::create_directory(manifest());
            },
            inManifest},
        {"manifest is a link",
            [&] {
                fs::rename(manifest(), store->directory() / "elsewhere.json");
                fs::create_symlink("elsewhere.json", manifest());
            },
            inManifest},
        {"version 2", [&] { editManifest([](nlohmann::json& j) { j["version"] = 2; }); }, inManifest},
        {"121 frames",
            [&] {
                editManifest([](nlohmann::json& j) {
                    while (j["frames"].size() < 121)
                        j["frames"].push_back(j["frames"][0]);
                });
            },
            inManifest},
        {"frame with bytes",
            [&] { editManifest([](nlohmann::json& j) { j["frames"][0]["image"]["data"] = "/9j/"; }); }, inManifest},
        {"upper-case name",
            [&] {
                editManifest([](nlohmann::json& j) {
                    std::string name = j["frames"][0]["file"];
                    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]) == 'a' ? 'b' : 'A'));
                    j["frames"][0]["file"] = name;
                });
            },
            inManifest},
        {"name of another fingerprint",
            [&] { editManifest([](nlohmann::json& j) { j["frames"][0]["file"] = j["frames"][1]["file"]; }); },
            inManifest},
        {"image file is a link",
            [&] {
                fs::rename(firstFile, store->directory() / "moved.jpg");
                fs::create_symlink(store->directory() / "moved.jpg", firstFile);
            },
            inFirstFile},
        {"image file is a folder",
            [&] {
                fs::remove(firstFile);
                fs::create_directory(firstFile);
            },
            inFirstFile},
        {"image file is empty", [&] { writeScreenshotFileText(firstFile, ""); }, inFirstFile},
        {"image file is 2,000,001 bytes", [&] { fs::resize_file(firstFile, 2'000'001); }, inFirstFile},
        {"altered bytes", [&] { writeScreenshotFileText(firstFile, "\xFF\xD8\xFF other bytes"); }, altered},
        {"folder is a link",
            [&] {
                fs::rename(folder(), store->directory() / "frames-elsewhere");
                fs::create_symlink("frames-elsewhere", folder());
            },
            inFolder},
        {"no frames and no folder",
            [&] {
                editManifest([](nlohmann::json& j) { j["frames"] = nlohmann::json::array(); });
                fs::remove_all(folder());
            },
            ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store->directory());
        store = root.openAccount("owner@example.com", &calls);
        store->onStorageQueue([this] { store->setWritable(true); });
        save(images);
        c.damage();
        const auto before = fixtures::folderTree(store->directory());
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const FileError& error) {
            EXPECT_TRUE(c.message.empty()) << error.what();
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        } catch (const AnalysisError& error) {
            if (c.message == altered) {
                EXPECT_FALSE(error.message().starts_with(screenshot)) << error.message();
                EXPECT_TRUE(error.message().ends_with("(in automatic-screenshots/" + nameOf(images[0]) + ")"))
                    << error.message();
            } else
                EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_FALSE(store->isWritable());
        EXPECT_EQ(fixtures::folderTree(store->directory()), before);
    }
}

// A frame whose file is gone (a crash, or the user) holds nothing to
// protect: the load leaves it out and says which file it missed, the scope
// stays writable, and the next save drops it from the manifest.
TEST_F(ScreenshotStore, AFrameWhoseFileIsGoneIsLeftOutWithANotice)
{
    store->save(SavedState());
    const std::vector<AnalysisImage> images = frames(3);
    save(images);
    fs::remove(folder() / nameOf(images[1]));

    const LoadedScope loaded = root.openAccount("owner@example.com")->loadAndImages();
    EXPECT_EQ(loaded.automaticImages, (std::vector<AnalysisImage> {images[0], images[2]}));
    ASSERT_TRUE(loaded.framesNotice);
    EXPECT_NE(loaded.framesNotice->find(std::string(LocalStore::automaticFolderName) + "/" + nameOf(images[1])),
        std::string::npos)
        << *loaded.framesNotice;
    EXPECT_NE(loaded.framesNotice->find(LocalStore::automaticManifestName), std::string::npos);

    EXPECT_EQ(load(), loaded.automaticImages);
    EXPECT_TRUE(store->isWritable());
    save(loaded.automaticImages);
    const nlohmann::json stored = JsonReader::parse(screenshotFileText(manifest()));
    EXPECT_EQ(stored.at("frames").size(), 2U);
    EXPECT_FALSE(root.openAccount("owner@example.com")->loadAndImages().framesNotice);
}

TEST_F(ScreenshotStore, TotalAboveTheLimitFailsButExactlyTheLimitPasses)
{
    // Twelve files of 2,000,000 bytes are exactly the limit.
    const std::vector<AnalysisImage> images = frames(12, 2'000'000);
    save(images);
    EXPECT_EQ(load().size(), 12U);

    // One byte more, written behind the store's back under a sound name.
    const AnalysisImage extra = automaticFrame("frame-extra", "obs-extra", -900, 50, jpegBytes(13, 7));
    nlohmann::json json = JsonReader::parse(screenshotFileText(manifest()));
    nlohmann::json frame = extra.toJson();
    frame["data"] = "";
    json["frames"].push_back({{"file", nameOf(extra)}, {"image", frame}});
    writeScreenshotFileText(manifest(), json.dump());
    writeScreenshotFileText(folder() / nameOf(extra), std::string(extra.data.begin(), extra.data.end()));
    try {
        load();
        ADD_FAILURE() << "loaded";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), std::string(LocalStore::screenshotFailure) + " (in automatic-screenshots)");
    }
}

TEST_F(ScreenshotStore, EmptyListCreatesTheFolderAndRemovesOnlyValidNamedFiles)
{
    fs::create_directories(folder());
    const std::string stray = std::string(64, 'a') + ".jpg";
    writeScreenshotFileText(folder() / stray, "old");
    writeScreenshotFileText(folder() / "notes.txt", "mine");
    writeScreenshotFileText(folder() / (std::string(64, 'A') + ".jpg"), "upper case");

    save({});
    EXPECT_FALSE(fs::exists(folder() / stray));
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder() / (std::string(64, 'A') + ".jpg")));
    EXPECT_EQ(JsonReader::parse(screenshotFileText(manifest())), nlohmann::json::parse(R"({"frames":[],"version":1})"));
    EXPECT_TRUE(load().empty());
}

TEST_F(ScreenshotStore, SavingTheSameListAgainRewritesNoImageFile)
{
    const std::vector<AnalysisImage> images = frames(2);
    save(images);
    struct stat first {};
    ASSERT_EQ(::stat((folder() / nameOf(images[0])).c_str(), &first), 0);
    int renames = 0;
    calls.beforeRename = [&](const char*, const char* to) {
        renames += fs::path(to).parent_path() == folder() ? 1 : 0;
        return 0;
    };
    save(images);
    struct stat second {};
    ASSERT_EQ(::stat((folder() / nameOf(images[0])).c_str(), &second), 0);
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    EXPECT_EQ(load(), images);
}

TEST_F(ScreenshotStore, OlderInlineManifestIsReadAndReplacedByTheCurrentForm)
{
    const std::vector<AnalysisImage> images = frames(2);
    writeScreenshotFileText(manifest(), " \n" + JsonWriter().write(toJsonArray(images)));
    EXPECT_EQ(load(), images);

    save(images);
    const nlohmann::json stored = JsonReader::parse(screenshotFileText(manifest()));
    EXPECT_TRUE(stored.is_object());
    EXPECT_EQ(load(), images);
}

TEST_F(ScreenshotStore, SavingKeepsAtMostTheRetainedFrames)
{
    save(frames(130));
    const std::vector<AnalysisImage> loaded = load();
    EXPECT_LE(loaded.size(), LocalStore::maximumAutomaticFrames);
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
        ++files;
        bytes += entry.file_size();
    }
    EXPECT_EQ(files, loaded.size());
    EXPECT_LE(bytes, LocalStore::maximumAutomaticTotalBytes);
}

TEST_F(ScreenshotStore, DamagedStoredFileMakesTheStoreReadOnly)
{
    const std::vector<AnalysisImage> images = frames(1);
    save(images);
    // Same name, other bytes: damage the next save must not build on.
    writeScreenshotFileText(folder() / nameOf(images[0]), "\xFF\xD8\xFF damaged");
    const auto before = fixtures::folderTree(store->directory());
    EXPECT_THROW(save(images), AnalysisError);
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(fixtures::folderTree(store->directory()), before);

    // Read-only: the not-loaded refusal, nothing written.
    try {
        save({});
        ADD_FAILURE() << "saved";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), LocalStore::notLoadedFailure);
    }
    EXPECT_EQ(fixtures::folderTree(store->directory()), before);
}

TEST_F(ScreenshotStore, ExistingFileWithOtherBytesUnderANewFramesNameIsDamage)
{
    const std::vector<AnalysisImage> images = frames(1);
    fs::create_directories(folder());
    writeScreenshotFileText(folder() / nameOf(images[0]), "\xFF\xD8\xFF not these bytes");
    try {
        save(images);
        ADD_FAILURE() << "saved";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(),
            std::string(LocalStore::screenshotFailure) + " (in automatic-screenshots/" + nameOf(images[0]) + ")");
    }
    EXPECT_FALSE(store->isWritable());
    EXPECT_FALSE(fs::exists(manifest()));
}

TEST_F(ScreenshotStore, FailedWriteKeepsTheStoreWritableAndTheOldManifest)
{
    const std::vector<AnalysisImage> images = frames(1);
    save(images);
    const std::string manifestBefore = screenshotFileText(manifest());
    calls.beforeRename = [](const char*, const char*) { return EIO; };
    EXPECT_THROW(save(frames(2)), FileError);
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(screenshotFileText(manifest()), manifestBefore);
    calls.beforeRename = nullptr;
    EXPECT_EQ(load(), images);
}

TEST_F(ScreenshotStore, InvalidListIsRefusedWithoutMakingTheStoreReadOnly)
{
    std::vector<AnalysisImage> images = frames(1);
    images[0].isSanitized = false;
    EXPECT_THROW(save(images), AnalysisError);
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(fs::exists(manifest()));
}

} // namespace
} // namespace skeinwell
