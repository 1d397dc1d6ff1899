#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"

namespace skeinwell {
namespace {

const std::optional<std::string> sharingService = "https://ai.example.com";

TEST(AISharingScopeTest, IdentityAndKeyFollowTheURLTextAsPassed)
{
    EXPECT_EQ(AISharingScope::identity(std::nullopt), "personal-openai");
    EXPECT_EQ(AISharingScope::preferenceKey(std::nullopt), "automaticSuggestions");

    const std::string identity = AISharingScope::identity(sharingService);
    EXPECT_EQ(identity, "included-" + sha256Hex("https://ai.example.com"));
    EXPECT_EQ(AISharingScope::preferenceKey(sharingService), "automaticSuggestions." + identity);
    EXPECT_NE(AISharingScope::identity(std::string("https://ai.example.com/")), identity)
        << "a trailing slash is another text, hence another scope";
}

TEST(AISharingScopeTest, AutomaticReviewIsOnUntilSomethingIsStoredUnderItsOwnKey)
{
    InMemorySettingsStore settings;
    EXPECT_TRUE(AISharingScope::automaticReviewEnabled(sharingService, settings));

    settings.writeBool("automaticSuggestions", false);
    EXPECT_TRUE(AISharingScope::automaticReviewEnabled(sharingService, settings))
        << "the personal consent does not apply to the service";
    EXPECT_FALSE(AISharingScope::automaticReviewEnabled(std::nullopt, settings));

    const std::string key = AISharingScope::preferenceKey(sharingService);
    settings.writeBool(key, true);
    EXPECT_TRUE(AISharingScope::automaticReviewEnabled(sharingService, settings));
    settings.writeString(key, "yes");
    EXPECT_FALSE(AISharingScope::automaticReviewEnabled(sharingService, settings))
        << "a stored value of another type is no consent";
}

TEST(AISharingScopeTest, NeedsResetWhenTheConnectionChanged)
{
    const std::string serviceIdentity = AISharingScope::identity(sharingService);
    struct Case {
        std::optional<std::string> previous;
        std::optional<std::string> serviceURL;
        bool reset;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, false},
        {std::nullopt, sharingService, true},
        {"personal-openai", std::nullopt, false},
        {"personal-openai", sharingService, true},
        {serviceIdentity, sharingService, false},
        {serviceIdentity, std::nullopt, true},
        {serviceIdentity, std::string("https://other.example.com"), true},
    };
    for (const Case& item : cases)
        EXPECT_EQ(AISharingScope::needsReset(item.previous, item.serviceURL), item.reset)
            << item.previous.value_or("none") << " / " << item.serviceURL.value_or("none");
}

TEST(AISharingScopeTest, AutomaticGuideNeedsEveryEvidenceIDPermitted)
{
    const std::vector<std::string> none;
    const std::vector<std::string> both{"a", "b"};
    EXPECT_FALSE(AISharingScope::allowsAutomaticGuide(none, {}));
    EXPECT_FALSE(AISharingScope::allowsAutomaticGuide(none, {"a"}));
    EXPECT_FALSE(AISharingScope::allowsAutomaticGuide(both, {"a"}));
    EXPECT_TRUE(AISharingScope::allowsAutomaticGuide(both, {"b", "a", "c"}));
}

} // namespace
} // namespace skeinwell
