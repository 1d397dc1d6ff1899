#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

void writeEntryFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string applicationEntry(const std::string& name, const std::string& extra = "")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + name + "-icon\n" + extra;
}

std::vector<std::string> entryIDs(const std::vector<const DesktopEntry*>& entries)
{
    std::vector<std::string> ids;
    for (const DesktopEntry* entry : entries)
        ids.push_back(entry->id);
    return ids;
}

// Two application folders as the desktop lists them: the user's first,
// then the system's.
class DesktopEntryIndexTest : public ::testing::Test {
protected:
    fixtures::TemporaryFolder root{"desktop-entries"};
    std::filesystem::path user = root / "user";
    std::filesystem::path system = root / "system";

    DesktopEntryIndex index() const { return DesktopEntryIndex::build({user, system, root / "missing"}); }
};

TEST_F(DesktopEntryIndexTest, IdsComeFromTheRelativePathAndTheFirstFolderWins)
{
    writeEntryFile(system / "kde" / "org.kde.dolphin.desktop", applicationEntry("Dolphin"));
    writeEntryFile(system / "gimp.desktop", applicationEntry("GIMP (system)"));
    writeEntryFile(user / "gimp.desktop", applicationEntry("GIMP"));
    writeEntryFile(system / "readme.txt", applicationEntry("Not an entry"));

    const DesktopEntryIndex built = index();
    EXPECT_EQ(built.size(), 2U);
    EXPECT_EQ(entryIDs(built.byApplicationID("kde-org.kde.dolphin")), std::vector<std::string>{"kde-org.kde.dolphin"});
    ASSERT_EQ(built.byApplicationID("gimp").size(), 1U);
    EXPECT_EQ(built.byApplicationID("gimp").front()->name, "GIMP");
    EXPECT_EQ(built.byApplicationID("gimp").front()->icon, "GIMP-icon");
}

TEST_F(DesktopEntryIndexTest, HiddenEntriesAreSkippedAndStillHideTheSystemOnes)
{
    writeEntryFile(user / "editor.desktop", applicationEntry("Editor", "Hidden=true\n"));
    writeEntryFile(system / "editor.desktop", applicationEntry("Editor"));
    writeEntryFile(system / "helper.desktop", applicationEntry("Helper", "NoDisplay=true\n"));
    writeEntryFile(system / "viewer.desktop", applicationEntry("Viewer", "NoDisplay=false\n"));

    const DesktopEntryIndex built = index();
    EXPECT_TRUE(built.byApplicationID("editor").empty());
    EXPECT_TRUE(built.byName("Editor").empty());
    EXPECT_TRUE(built.byName("Helper").empty());
    EXPECT_EQ(entryIDs(built.byName("Viewer")), std::vector<std::string>{"viewer"});
}

TEST_F(DesktopEntryIndexTest, ApplicationIdsMatchTheIdThenTheWindowClass)
{
    writeEntryFile(system / "code.desktop", applicationEntry("Code", "StartupWMClass=Code\n"));
    writeEntryFile(system / "Code.desktop", applicationEntry("Code OSS"));
    writeEntryFile(system / "term.desktop", applicationEntry("Terminal", "StartupWMClass=Code\n"));

    EXPECT_EQ(entryIDs(index().byApplicationID("Code")), (std::vector<std::string>{"Code", "code", "term"}));
    EXPECT_TRUE(index().byApplicationID("").empty());
}

TEST_F(DesktopEntryIndexTest, NamesMatchIgnoringCaseOrAsTheLowerCasedId)
{
    writeEntryFile(system / "org.gnome.TextEditor.desktop", applicationEntry("Text Editor"));
    writeEntryFile(system / "slack.desktop", applicationEntry("Team chat"));
    writeEntryFile(system / "de.desktop", "[Desktop Entry]\nName=Rechner\nName[de]=Calculator\nIcon=calc\n");

    const DesktopEntryIndex built = index();
    EXPECT_EQ(entryIDs(built.byName("TEXT editor")), std::vector<std::string>{"org.gnome.TextEditor"});
    EXPECT_EQ(entryIDs(built.byName("Slack")), std::vector<std::string>{"slack"});
    // Only the untranslated name counts.
    EXPECT_TRUE(built.byName("Calculator").empty());
    EXPECT_TRUE(built.byName("").empty());
}

TEST_F(DesktopEntryIndexTest, ToolTableIdsTryTheirDesktopCounterpartsInOrder)
{
    writeEntryFile(system / "chromium.desktop", applicationEntry("Chromium"));
    writeEntryFile(system / "google-chrome.desktop", applicationEntry("Google Chrome"));
    writeEntryFile(system / "org.kde.dolphin.desktop", applicationEntry("Dolphin"));
    writeEntryFile(system / "thunderbird.desktop", applicationEntry("Thunderbird"));
    writeEntryFile(system / "mail.desktop", applicationEntry("Mail", "StartupWMClass=org.mozilla.Thunderbird\n"));
    writeEntryFile(system / "notes.desktop", applicationEntry("Notes", "StartupWMClass=com.apple.Notes\n"));

    const DesktopEntryIndex built = index();
    const struct {
        std::string id;
        std::vector<std::string> entries;
    } cases[] = {
        {"com.google.Chrome", {"google-chrome", "chromium"}},
        {"com.apple.finder", {"org.kde.dolphin"}},
        {"com.apple.iCal", {}},
        {"com.apple.mail", {"mail", "thunderbird"}},
        // No counterpart: the tool shows its symbol, whatever claims the id.
        {"com.apple.Notes", {}},
        {"com.apple.Safari", {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(entryIDs(built.byApplicationID(row.id)), row.entries) << row.id;
}

TEST_F(DesktopEntryIndexTest, UnreadableEntriesAreSkipped)
{
    writeEntryFile(system / "binary.desktop", "[Desktop Entry]\nName=Bin\xff\xfe\nIcon=x\n");
    writeEntryFile(system / "large.desktop",
        applicationEntry("Large", "Comment=" + std::string(DesktopEntryIndex::maximumEntryBytes, 'x') + "\n"));
    writeEntryFile(system / "nameless.desktop", "[Desktop Entry]\nIcon=x\n");
    writeEntryFile(system / "othergroup.desktop", "[Desktop Action new]\nName=Other\n");
    writeEntryFile(system / "escaped.desktop", "# comment\n[Desktop Entry]\nName = Two\\sWords \nIcon=/opt/i.png\n");
    std::filesystem::create_directories(system / "folder.desktop");

    const DesktopEntryIndex built = index();
    EXPECT_EQ(built.size(), 1U);
    ASSERT_EQ(built.byName("two words").size(), 1U);
    EXPECT_EQ(built.byName("two words").front()->icon, "/opt/i.png");
}

TEST(DesktopEntryFolders, FollowTheDataHomeThenTheDataFolders)
{
    const std::string savedHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string savedDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    setenv("XDG_DATA_HOME", "/home/owner/.data", 1);
    setenv("XDG_DATA_DIRS", "/usr/share::relative:/opt/share", 1);
    const std::vector<std::filesystem::path> folders = DesktopEntryIndex::standardFolders();
    savedHome.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    savedDirs.empty() ? unsetenv("XDG_DATA_DIRS") : setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);

    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{
                           "/home/owner/.data/applications", "/usr/share/applications", "/opt/share/applications"}));
}

} // namespace
} // namespace skeinwell
