#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {
namespace {

// "e" + combining acute, a thumbs-up with a skin-tone modifier, a family ZWJ
// sequence and a flag: each is one user-perceived character.
const std::string combinedE = "e\xCC\x81";
const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";

TEST(TextTest, GraphemeCountAndPrefixNeverSplitACharacter)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t prefixLength;
        std::string prefix;
    };
    const Case cases[] = {
        {"", 0, 3, ""},
        {"hello", 5, 3, "hel"},
        {combinedE + "x", 2, 1, combinedE},
        {thumbsUp + family + flag, 3, 2, thumbsUp + family},
        {"a" + flag + "b", 3, 2, "a" + flag},
        {"\r\nz", 2, 1, "\r\n"},
        {"short", 5, 99, "short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(Text::graphemePrefix(c.text, c.prefixLength), c.prefix) << c.text;
    }
}

TEST(TextTest, LowerCasingIsFullUnicodeAndLocaleIndependent)
{
    const std::pair<std::string, std::string> cases[] = {
        {"HELLO World", "hello world"},
        {"\xC3\x84RGER \xC3\x96L", "\xC3\xA4rger \xC3\xB6l"},         // ÄRGER ÖL
        {"I", "i"},                                                      // never Turkish dotless ı
        {"\xC4\xB0", "i\xCC\x87"},                                       // İ → i + combining dot
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82"}, // ΣΟΦΟΣ, final sigma
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Text::lowercased(input), expected) << input;
}

TEST(TextTest, UpperCasingIsFullUnicodeAndLocaleIndependent)
{
    const std::pair<std::string, std::string> cases[] = {
        {"hello World", "HELLO WORLD"},
        {"i", "I"},                       // never Turkish dotted İ
        {"stra\xC3\x9F" "e", "STRASSE"},  // ß expands to two letters
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"}, // été
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Text::uppercased(input), expected) << input;
}

TEST(TextTest, MatchingFormPrecomposes)
{
    EXPECT_EQ(Text::nfc(combinedE), "\xC3\xA9");
    EXPECT_EQ(Text::matchingForm("E\xCC\x81" "COLE"), "\xC3\xA9" "cole");
}

TEST(TextTest, TrimCollapseAndSplitHandleUnicodeWhiteSpace)
{
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(Text::trimmed(" \t\n a b \r\n" + nbsp), "a b");
    EXPECT_EQ(Text::trimmed(""), "");
    EXPECT_EQ(Text::collapsedWhitespace("  one \n\n two\t" + nbsp + "three  "), "one two three");
    EXPECT_EQ(Text::splitWhitespace(" x  y\nz "), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(Text::isWhitespaceOnly(" \n\t"));
    EXPECT_FALSE(Text::isWhitespaceOnly(" . "));
}

TEST(TextTest, LinesSplitAtEveryLineFeed)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(Text::lines(""), Lines{""});
    EXPECT_EQ(Text::lines("one"), Lines{"one"});
    EXPECT_EQ(Text::lines("a\n\nb\r\n"), (Lines{"a", "", "b\r", ""}));
}

TEST(TextTest, SplitAtDropsEmptyPiecesAndKeepsTheRestUntrimmed)
{
    using Pieces = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        std::string_view separators;
        Pieces expected;
    };
    const Case cases[] = {
        {"", "/", Pieces{}},
        {"///", "/", Pieces{}},
        {"/apps/stripe/", "/", Pieces{"apps", "stripe"}},
        {"a//b", "/", Pieces{"a", "b"}},
        {"no separator", "/", Pieces{"no separator"}},
        {"Open it. Then map x;\nsave", ".;\n", Pieces{"Open it", " Then map x", "save"}}, // any separator, no trimming
        {"a.b", "", Pieces{"a.b"}},
        {"caf\xC3\xA9/x", "/", Pieces{"caf\xC3\xA9", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::splitAt(c.text, c.separators), c.expected) << c.text;
}

TEST(TextTest, SplitNonAlphanumericKeepsCombiningMarksWithTheirLetter)
{
    const std::string decomposedE = "e\xCC\x81"; // e + COMBINING ACUTE ACCENT
    EXPECT_EQ(Text::splitNonAlphanumeric("Lead-Status Tag"), (std::vector<std::string>{"Lead", "Status", "Tag"}));
    EXPECT_EQ(Text::splitNonAlphanumeric("caf" + decomposedE + "/n\xC2\xB2"),
              (std::vector<std::string>{"caf" + decomposedE, "n\xC2\xB2"})); // "²" is a number
    EXPECT_EQ(Text::splitNonAlphanumeric(" -- "), (std::vector<std::string>{}));
    EXPECT_EQ(Text::splitNonAlphanumeric("x"), (std::vector<std::string>{"x"}));
}

TEST(TextTest, LiteralSearchAcceptsOnlyMatchesOnGraphemeBoundaries)
{
    struct Case {
        std::string haystack;
        std::string needle;
        std::optional<std::size_t> begin;
    };
    const Case cases[] = {
        {"password manager", "manager", 9},
        {"caf" + combinedE, "cafe", std::nullopt},         // "e" is half of "é"
        {"cafe caf" + combinedE, "cafe", 0},
        {"caf" + combinedE + " cafe", "cafe", 7},           // first candidate refused, search goes on
        {thumbsUp, "\xF0\x9F\x91\x8D", std::nullopt},       // thumbs up without its modifier
        {"abc", "", std::nullopt},
        {"ab", "abc", std::nullopt},
        {"\xC3\xBC" "ber", "ber", 2},                         // offsets are UTF-8 bytes
    };
    for (const Case& c : cases) {
        const auto found = Text::findOnGraphemeBoundaries(c.haystack, c.needle);
        ASSERT_EQ(found.has_value(), c.begin.has_value()) << c.haystack << " / " << c.needle;
        if (found) {
            EXPECT_EQ(found->begin, *c.begin);
            EXPECT_EQ(found->end, *c.begin + c.needle.size());
        }
    }
}

TEST(TextTest, RepairReplacesIllFormedSequences)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                 // truncated sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // encoded surrogate
        {"ok \xC3\xA9", "ok \xC3\xA9"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Text::repairUtf8(input), expected);
        EXPECT_TRUE(Text::isValidUtf8(Text::repairUtf8(input)));
    }
}

TEST(TextTest, DecimalIntegers)
{
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0"},
        {-42, "-42"},
        {1234567, "1234567"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Text::decimal(value), expected);
}

// Case folding is what case-insensitive patterns compare: a search that
// skips texts whose folded form lacks the folded name must agree with them.
TEST(TextTest, CaseFoldingIsFullAndAgreesWithCaseInsensitivePatterns)
{
    EXPECT_EQ(Text::caseFolded("Stra\u00DFe \u212A\u00C9"), "strasse k\u00E9");
    for (const char* text : {"STRASSE holds it", "Stra\u00DFe holds it", "\u212Aunde holds it"}) {
        for (const char* name : {"strasse", "Kunde", "STRA\u00DFE"}) {
            const bool matches = Regex("\\b" + Regex::escape(name) + "\\b", Regex::caseInsensitive).search(text);
            if (matches) {
                EXPECT_NE(Text::caseFolded(text).find(Text::caseFolded(name)), std::string::npos) << text << " / " << name;
            }
        }
    }
}

} // namespace
} // namespace skeinwell
