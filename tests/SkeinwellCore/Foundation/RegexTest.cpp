#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Regex.hpp"

namespace skeinwell {
namespace {

TEST(RegexTest, ReplaceAllUsesGroupTemplatesAndUtf8Offsets)
{
    const Regex keyValue(R"((?i)(token)\s*[:=]\s*\S+)");
    EXPECT_EQ(keyValue.replaceAll("Token = abc and token:xyz", "$1=[SECRET]"), "Token=[SECRET] and token=[SECRET]");

    const Regex word(R"(\b\w+\b)");
    const auto matches = word.allMatches("\xC3\xBC" "ber caf\xC3\xA9");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].text, "caf\xC3\xA9");
    EXPECT_EQ(matches[1].begin, 6u);
    EXPECT_EQ(matches[1].end, 11u);
}

TEST(RegexTest, ReplacerCallbackSeesGroupsAndAbsentGroups)
{
    const Regex pattern(R"((a)|(b))");
    const std::string out = pattern.replaceAll("xaby", [](const RegexMatch& match) {
        return match.group(1) ? std::string("1") : "2:" + *match.group(2);
    });
    EXPECT_EQ(out, "x12:by");
    EXPECT_EQ(pattern.replaceAll("none", [](const RegexMatch&) { return std::string("!"); }), "none");
}

TEST(RegexTest, EscapedLiteralMatchesItselfOnly)
{
    const std::string literals[] = {R"(a.b*c)", R"(\Q[x]\E(y)$)", "tab\there", "{1,2}|^-#/&~"};
    for (const std::string& literal : literals) {
        const Regex exact(Regex::escape(literal));
        EXPECT_TRUE(exact.fullMatch(literal)) << literal;
        EXPECT_FALSE(exact.search("zz")) << literal;
    }
    EXPECT_FALSE(Regex(Regex::escape("a.b")).search("axb"));
    EXPECT_EQ(Regex("x").replaceAll("x", Regex::escapeReplacement("$1\\")), "$1\\");
}

TEST(RegexTest, FlagsAndInvalidPatterns)
{
    EXPECT_TRUE(Regex("abc", Regex::caseInsensitive).fullMatch("ABC"));
    EXPECT_FALSE(Regex("abc").fullMatch("ABC"));
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

} // namespace
} // namespace skeinwell
