#include <gtest/gtest.h>

#include <sys/stat.h>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Files/StorageRoot.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

TEST(StorageRootTest, TheDataFolderFollowsTheXdgRules)
{
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* expected; // null: refused
    };
    const Case cases[] = {
        {"/data/home", "/home/ada", "/data/home"},
        {nullptr, "/home/ada", "/home/ada/.local/share"},
        {"", "/home/ada", "/home/ada/.local/share"},
        {"relative/data", "/home/ada", "/home/ada/.local/share"},
        {nullptr, nullptr, nullptr},
        {"relative", "also-relative", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        if (c.expected)
            EXPECT_EQ(userDataFolder(c.xdgDataHome, c.home), std::filesystem::path(c.expected));
        else
            EXPECT_THROW(userDataFolder(c.xdgDataHome, c.home), FileError);
    }
}

TEST(StorageRootTest, CreatesAMissingDataFolderPrivateButNotTheRoot)
{
    fixtures::TemporaryFolder folder("storage-root");
    const std::filesystem::path data = folder / "new" / "share";
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::filesystem::path root = storageRoot(LocalFiles());
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(root, data / "Skeinwell");
    struct stat info {};
    ASSERT_EQ(lstat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(root));
}

} // namespace
} // namespace skeinwell
