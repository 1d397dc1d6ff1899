#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Url.hpp"

namespace skeinwell {
namespace {

TEST(UrlTest, SplitsWellFormedAddressesIntoComponents)
{
    const std::optional<Url> url = Url::parse("https://us%65r:p%40ss@Docs.Example.com:8443/a%20b/C?q=1&r=/x#frag?");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->user, "user");
    EXPECT_EQ(url->password, "p@ss");
    EXPECT_EQ(url->host, "Docs.Example.com");
    EXPECT_EQ(url->port, "8443");
    EXPECT_EQ(url->path, "/a b/C");
    EXPECT_EQ(url->query, "q=1&r=/x");
    EXPECT_EQ(url->fragment, "frag?");

    const std::optional<Url> bare = Url::parse("https://example.com");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path, "");
    EXPECT_FALSE(bare->user);
    EXPECT_FALSE(bare->port);

    const std::optional<Url> ipv6 = Url::parse("http://[::1]:80/x");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, "::1");

    const std::optional<Url> relative = Url::parse("docs/page");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme, "");
    EXPECT_FALSE(relative->host);
    EXPECT_EQ(relative->path, "docs/page");

    const std::optional<Url> noHost = Url::parse("https:///path");
    ASSERT_TRUE(noHost);
    EXPECT_FALSE(noHost->host);
}

TEST(UrlTest, RefusesTextOutsideTheGrammar)
{
    for (const char* text : {"https://example.com/a b", "https://exa mple.com/", "https://example.com/%zz",
                             "https://example.com/%4", "https://example.com:8o/", "https://a@b@example.com/",
                             "https://[::1/x", "https://example.com/\xC3\xA9", "https://example.com/<script>",
                             "https://example.com/x#a#b"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

TEST(UrlTest, FormsTheParsedTextAgainFromItsWrittenComponents)
{
    for (const char* text : {"https://us%65r:p%40ss@Docs.Example.com:8443/a%20b/C%2F?q=1&r=/x#frag?",
                             "http://[::1]:/x", "https://host:", "https:///path", "https:", "mailto:a@b.c",
                             "docs/page", "", "//host", "?q#f", "https://@host"}) {
        SCOPED_TRACE(text);
        const std::optional<Url> url = Url::parse(text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->formatted(), text);
    }
    const std::optional<Url> written = Url::parse("https://Host%2e:080/a%2Fb");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->written.host, "Host%2e");
    EXPECT_EQ(written->host, "Host.");
    EXPECT_EQ(written->written.port, "080");
    EXPECT_EQ(written->written.path, "/a%2Fb");
    EXPECT_EQ(written->path, "/a/b");
}

TEST(UrlTest, FormsNoTextThatWouldReadBackDifferently)
{
    Url withHost = *Url::parse("https://host/x");
    withHost.written.path = "x";
    EXPECT_FALSE(withHost.formatted());

    Url withoutHost = *Url::parse("mailto:x");
    withoutHost.written.path = "//x";
    EXPECT_FALSE(withoutHost.formatted());

    const std::optional<Url> colonFirst = Url::parse("1a:b/c");
    ASSERT_TRUE(colonFirst);
    EXPECT_FALSE(colonFirst->formatted());
}

} // namespace
} // namespace skeinwell
