#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {
namespace {

struct NormalizedServiceURLCase {
    const char* given;
    const char* normalized;
};

TEST(LocalStoreIdentityTest, NormalizesTheServiceURLAsWrittenOrKeepsTextThatDoesNotParse)
{
    const NormalizedServiceURLCase cases[] = {
        {" \t https://API.Example.com:443/ \n", "https://api.example.com"},
        {"HTTPS://api.example.com", "https://api.example.com"},
        {"https://api.example.com/v1/", "https://api.example.com/v1/"},
        {"http://Example.com:80/", "http://example.com:80"},
        {"http://example.com:443", "http://example.com:443"},
        {"https://example.com:8443", "https://example.com:8443"},
        // An empty port is no port, as the service configuration reads it.
        {"https://example.com:", "https://example.com"},
        {"https://example.com:/", "https://example.com"},
        // An escape of a character a host holds as it stands is that
        // character; other escapes stay as written, hex digits included.
        {"https://%61pi.Ex%41mple.com%2Bx", "https://api.example.com+x"},
        {"https://example.com/a%2fB", "https://example.com/a%2fB"},
        {"https://H%C3%89ST.Example.COM/", "https://h%C3%89st.example.com"},
        {"https://Us%65R:Pw@Example.com/Path?Q=A#F", "https://Us%65R:Pw@example.com/Path?Q=A#F"},
        {"HTTPS://[FE80::1]:443/", "https://[fe80::1]"},
        {"https:///", "https://"},
        // Unparsable, or not formable again: the text exactly as given.
        {" https://exa mple.com ", " https://exa mple.com "},
        {"https://example.com/\xC3\xA9", "https://example.com/\xC3\xA9"},
        {"https://example.com/%zz", "https://example.com/%zz"},
        {"https://example.com:44x/", "https://example.com:44x/"},
        {" 1a:b ", " 1a:b "},
    };
    for (const NormalizedServiceURLCase& item : cases) {
        SCOPED_TRACE(item.given);
        EXPECT_EQ(LocalStore::normalizedServiceURL(item.given), item.normalized);
    }
}

TEST(LocalStoreIdentityTest, HashesTheNormalizedURLAndTheOwnersAddress)
{
    // Digests worked out by hand with sha256sum over the hashed texts
    // "https://api.example.com" and "https://api.example.com\nowner@example.com".
    const std::string signedOut = "signed-out-137b9e5e4e13211ce3487cb1f3148ad0ef4147e2a4647ca12191bd2c8528b646";
    const std::string account = "account-153642377334b8b96b54b7414303ac1da9129d72433e664f219125184cd2fb40";
    EXPECT_EQ(signedOut.size(), 75u);
    EXPECT_EQ(account.size(), 72u);

    EXPECT_EQ(LocalStore::identity("https://api.example.com", std::nullopt), signedOut);
    EXPECT_EQ(LocalStore::identity(" HTTPS://API.Example.com:443/\n", std::string(" \t\n")), signedOut);
    EXPECT_EQ(LocalStore::identity("https://api.example.com", std::string()), signedOut);
    EXPECT_EQ(LocalStore::identity("https://api.example.com", std::string("owner@example.com")), account);
    EXPECT_EQ(LocalStore::identity("https://api.example.com/", std::string("  Owner@Example.COM\n")), account);

    EXPECT_EQ(LocalStore::identity(std::nullopt, std::nullopt), "personal-openai");
    EXPECT_EQ(LocalStore::identity(std::nullopt, std::string("owner@example.com")), "personal-openai");

    // A port 80 kept, an escape kept, an unparsable text: each its own scope.
    const std::string plain = LocalStore::identity("http://api.example.com", std::nullopt);
    EXPECT_NE(LocalStore::identity("http://api.example.com:80", std::nullopt), plain);
    EXPECT_NE(LocalStore::identity("https://api.example.com/a%2Fb", std::nullopt),
        LocalStore::identity("https://api.example.com/a/b", std::nullopt));
    const std::string unparsable = LocalStore::identity(" https://api example.com", std::nullopt);
    EXPECT_TRUE(unparsable.starts_with("signed-out-"));
    EXPECT_NE(unparsable, LocalStore::identity("https://api example.com", std::nullopt));
}

} // namespace
} // namespace skeinwell
