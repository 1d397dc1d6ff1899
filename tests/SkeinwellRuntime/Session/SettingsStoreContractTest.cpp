#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellRuntime/Session/QSettingsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

using namespace skeinwell;

namespace {

// One kind of store under the contract: how to open it in a test's folder,
// again over what an earlier opening kept (`kept`: the test's one object for
// memory).
struct SettingsStoreKind {
    std::string name;
    std::function<std::shared_ptr<SettingsStore>(
        const std::filesystem::path& folder, std::shared_ptr<SettingsStore>& kept)>
        open;
};

std::ostream& operator<<(std::ostream& out, const SettingsStoreKind& kind) { return out << kind.name; }

std::vector<SettingsStoreKind> settingsStoreKinds()
{
    return {
        {"memory",
            [](const std::filesystem::path&, std::shared_ptr<SettingsStore>& kept) {
                if (!kept)
                    kept = std::make_shared<InMemorySettingsStore>();
                return kept;
            }},
        {"ini",
            [](const std::filesystem::path& folder, std::shared_ptr<SettingsStore>&) {
                return std::make_shared<QSettingsStore>(folder / "config" / "com.skeinwell.Tavrin.conf");
            }},
    };
}

class SettingsStoreContractTest : public ::testing::TestWithParam<SettingsStoreKind> {
protected:
    std::shared_ptr<SettingsStore> open() { return GetParam().open(folder.path(), kept); }

    fixtures::TemporaryFolder folder;
    std::shared_ptr<SettingsStore> kept;
};

TEST_P(SettingsStoreContractTest, TypedValuesReadBackAsWrittenAlsoAfterReopening)
{
    const std::vector<std::string> list{"bank", "Payroll", "a, b", "ünïcode \"quoted\""};
    {
        const auto settings = open();
        settings->writeBool("flag", true);
        settings->writeBool("off", false);
        settings->writeInteger("count", std::numeric_limits<std::int64_t>::min());
        settings->writeDouble("expiry", 800'000'000.25);
        settings->writeDouble("tiny", 0.1);
        settings->writeString("modelName", "gpt-5-mini");
        settings->writeString("exclusions", "bank\npayroll = yes; #not a comment");
        settings->writeString("blank", "");
        settings->writeStringList("list", list);
        settings->writeStringList("none", {});
        settings->writeBool("automaticSuggestions.included-0f/a.screenshots", false);
    }
    const auto settings = open();
    EXPECT_EQ(settings->readBool("flag"), true);
    EXPECT_EQ(settings->readBool("off"), false);
    EXPECT_EQ(settings->readInteger("count"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(settings->readDouble("expiry"), 800'000'000.25);
    EXPECT_EQ(settings->readDouble("tiny"), 0.1) << "doubles keep every bit, whatever the locale";
    EXPECT_EQ(settings->readString("modelName"), "gpt-5-mini");
    EXPECT_EQ(settings->readString("exclusions"), "bank\npayroll = yes; #not a comment");
    EXPECT_EQ(settings->readString("blank"), "") << "an empty text is not a missing one";
    EXPECT_EQ(settings->readStringList("list"), list);
    EXPECT_EQ(settings->readStringList("none"), std::vector<std::string>{}) << "an empty list is not a missing one";
    EXPECT_EQ(settings->readBool("automaticSuggestions.included-0f/a.screenshots"), false);
}

TEST_P(SettingsStoreContractTest, MissingOrOtherTypedKeysReadAsAbsentButAreContained)
{
    const auto settings = open();
    EXPECT_FALSE(settings->contains("flag"));
    EXPECT_FALSE(settings->readBool("flag"));

    settings->writeInteger("flag", 1);
    settings->writeString("text", "true");
    const auto reopened = open();
    for (const auto* store : {settings.get(), reopened.get()}) {
        EXPECT_TRUE(store->contains("flag"));
        EXPECT_FALSE(store->readBool("flag")) << "no guessing what an integer meant";
        EXPECT_FALSE(store->readDouble("flag"));
        EXPECT_FALSE(store->readString("flag"));
        EXPECT_FALSE(store->readStringList("flag"));
        EXPECT_EQ(store->readInteger("flag"), 1);
        EXPECT_FALSE(store->readBool("text")) << "the text \"true\" is not a Boolean";
        EXPECT_FALSE(store->readBool("Flag")) << "keys are case-sensitive";
        EXPECT_FALSE(store->contains("Flag"));
    }
}

TEST_P(SettingsStoreContractTest, WritesReplaceAndRemoveForgetsOneKey)
{
    const auto settings = open();
    settings->writeString("key", "first");
    settings->writeBool("key", false);
    settings->writeBool("other", true);
    EXPECT_FALSE(settings->readString("key"));
    EXPECT_EQ(settings->readBool("key"), false);

    settings->remove("key");
    settings->remove(""); // never "everything"
    EXPECT_FALSE(settings->contains("key"));
    settings->remove("key"); // removing a missing key is harmless
    EXPECT_FALSE(open()->contains("key"));
    EXPECT_EQ(open()->readBool("other"), true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsStoreContractTest, ::testing::ValuesIn(settingsStoreKinds()),
    [](const auto& info) { return info.param.name; });

// What only a file can get wrong.
class QSettingsStoreFileTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder / "com.skeinwell.Tavrin.conf"; }
    static unsigned modeOf(const std::filesystem::path& path)
    {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_mode & 0777;
    }

    fixtures::TemporaryFolder folder;
};

TEST_F(QSettingsStoreFileTest, TheFileIsTheOwnersOnlyFromCreationThroughEveryWrite)
{
    const auto nested = folder / "missing" / "com.skeinwell.Tavrin.conf";
    QSettingsStore settings(nested);
    EXPECT_EQ(modeOf(nested), 0600u) << "created before any value is written";
    EXPECT_EQ(modeOf(nested.parent_path()), 0700u);
    settings.writeString("exclusions", "payroll");
    EXPECT_EQ(modeOf(nested), 0600u) << "the replaced file keeps the mode";

    std::ofstream(file()) << "";
    std::filesystem::permissions(file(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);
    QSettingsStore widened(file());
    EXPECT_EQ(modeOf(file()), 0600u) << "an existing file is narrowed to its owner";
}

// Each write rewrites and syncs the whole file on the caller's thread, so a
// value written back unchanged leaves the file alone.
TEST_F(QSettingsStoreFileTest, AValueWrittenBackUnchangedLeavesTheFileAlone)
{
    const auto inodeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    QSettingsStore settings(file());
    settings.writeString("modelName", "gpt-5");
    settings.writeBool("flag", true);
    const auto written = inodeOf(file());
    settings.writeString("modelName", "gpt-5");
    settings.writeBool("flag", true);
    EXPECT_EQ(inodeOf(file()), written);

    // The same text under another type is a change.
    settings.writeString("flag", "true");
    EXPECT_NE(inodeOf(file()), written);
    EXPECT_EQ(QSettingsStore(file()).readString("flag"), "true");
    EXPECT_FALSE(QSettingsStore(file()).readBool("flag"));
}

TEST_F(QSettingsStoreFileTest, DamagedOrForeignValuesReadAsDefaults)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases{
        {"binary garbage", std::string("\x00\xff\xfe[\x01=\x02\n\x7f", 9)},
        {"untagged values", "[General]\nmodelName=gpt-4.1\nflag=true\ncount=3\n"},
        {"tags with bad payloads", "[General]\nflag=b:yes\ncount=i:12x\nexpiry=d:1,5\nlist=l:[1\n"},
        {"a list line", "[General]\nmodelName=s:a, b\n"},
    };
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << damaged.content;
        QSettingsStore settings(file());
        EXPECT_FALSE(settings.readString("modelName"));
        EXPECT_FALSE(settings.readBool("flag"));
        EXPECT_FALSE(settings.readInteger("count"));
        EXPECT_FALSE(settings.readDouble("expiry"));
        EXPECT_FALSE(settings.readStringList("list"));

        settings.writeBool("flag", true);
        EXPECT_EQ(QSettingsStore(file()).readBool("flag"), true) << "the store still writes over damage";
    }
}

TEST(QSettingsStoreDefaultFileTest, FollowsTheConfigurationHome)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = savedConfig ? savedConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
    EXPECT_EQ(QSettingsStore::defaultFile(), "/tmp/config-home/com.skeinwell.Tavrin.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(QSettingsStore::defaultFile().filename(), "com.skeinwell.Tavrin.conf");
    EXPECT_EQ(QSettingsStore::defaultFile().parent_path().filename(), ".config") << "a relative home is ignored";
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
