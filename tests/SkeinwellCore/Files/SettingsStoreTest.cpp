#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellCore/Files/SettingsStore.hpp"

namespace skeinwell {
namespace {

TEST(SettingsStoreTest, TypedValuesReadBackAsWritten)
{
    InMemorySettingsStore settings;
    settings.writeBool("flag", true);
    settings.writeInteger("count", -7);
    settings.writeDouble("expiry", 800'000'000.25);
    settings.writeString("modelName", "gpt-5-mini");
    settings.writeStringList("exclusions", {"bank", "Payroll"});

    EXPECT_EQ(settings.readBool("flag"), true);
    EXPECT_EQ(settings.readInteger("count"), -7);
    EXPECT_EQ(settings.readDouble("expiry"), 800'000'000.25);
    EXPECT_EQ(settings.readString("modelName"), "gpt-5-mini");
    EXPECT_EQ(settings.readStringList("exclusions"), (std::vector<std::string>{"bank", "Payroll"}));
}

TEST(SettingsStoreTest, MissingOrOtherTypedKeysReadAsAbsent)
{
    InMemorySettingsStore settings;
    EXPECT_FALSE(settings.readBool("flag"));
    settings.writeInteger("flag", 1);
    EXPECT_FALSE(settings.readBool("flag")) << "no guessing what an integer meant";
    EXPECT_FALSE(settings.readDouble("flag"));
    EXPECT_FALSE(settings.readString("flag"));
    EXPECT_EQ(settings.readInteger("flag"), 1);
    EXPECT_FALSE(settings.readBool("Flag")) << "keys are case-sensitive";
}

TEST(SettingsStoreTest, WritesReplaceAndRemoveForgets)
{
    InMemorySettingsStore settings;
    settings.writeString("key", "first");
    settings.writeBool("key", false);
    EXPECT_FALSE(settings.readString("key"));
    EXPECT_EQ(settings.readBool("key"), false);

    settings.remove("key");
    EXPECT_FALSE(settings.readBool("key"));
    settings.remove("key"); // removing a missing key is harmless
    settings.writeStringList("list", {});
    EXPECT_EQ(settings.readStringList("list"), std::vector<std::string>{}) << "an empty list is not a missing one";
}

} // namespace
} // namespace skeinwell
