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
// "e" with twenty acute accents: one cluster of 21 characters.
const std::string markedE = [] {
    std::string text = "e";
    for (int i = 0; i < 20; ++i)
        text += "\xCC\x81";
    return text;
}();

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
        {"a\r\nb", 3, 2, "a\r\n"},
        {"a\rb", 3, 2, "a\r"},
        {"ab" + combinedE + "z", 4, 3, "ab" + combinedE}, // a mark right after the cut joins its letter
        {"ab" + flag + "cd", 5, 2, "ab"},
        // A long text: the first clusters are found in its leading part, or
        // in the whole text when one cluster runs past that part.
        {thumbsUp + family + std::string(40, 'x'), 42, 2, thumbsUp + family},
        {markedE + std::string(30, 'x'), 31, 1, markedE},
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
    EXPECT_EQ(Text::trimmed(nbsp + "\xE3\x80\x80 \xC3\xA9 x" + nbsp + "\xE2\x80\x83"), "\xC3\xA9 x"); // ideographic, em spaces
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
    // A longer separator is consumed whole, left to right.
    EXPECT_EQ(Text::piecesBetween("|a||b|", "|"), (Lines{"", "a", "", "b", ""}));
    EXPECT_EQ(Text::piecesBetween("a\n\n\nb", "\n\n"), (Lines{"a", "\nb"}));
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
    EXPECT_EQ(Text::splitNonAlphanumeric("Q4-2024\r\nTotal_Due 12x"),
        (std::vector<std::string>{"Q4", "2024", "Total", "Due", "12x"}));
}

TEST(TextTest, SplitNonLetterCutsAtDigitsToo)
{
    const std::string decomposedE = "e\xCC\x81";
    EXPECT_EQ(Text::splitNonLetter("Tags2 member_tags"), (std::vector<std::string>{"Tags", "member", "tags"}));
    EXPECT_EQ(Text::splitNonLetter("caf" + decomposedE + "\xC2\xB2n"), (std::vector<std::string>{"caf" + decomposedE, "n"}));
    EXPECT_EQ(Text::splitNonLetter("12 34"), (std::vector<std::string>{}));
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

// Every helper takes any bytes and answers as for the repaired text: no
// exception, no offset past the text, no piece that is not valid UTF-8.
TEST(TextTest, HelpersWorkOnTheRepairedCopyOfIllFormedText)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string illFormed[] = {
        "\xFF a",                              // a byte that never occurs
        "\x80",                                // lone continuation bytes
        " \xBF\xBF x\x80y ",
        "caf\xC3",                             // truncated two-byte sequence
        "\xE2\x82 tail",                       // truncated three-byte sequence
        "\xF0\x9F\x91 \xF0\x9F",               // truncated four-byte sequences
        "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF", // overlong forms of "/"
        "\xED\xA0\x80\xED\xBF\xBF ok",         // encoded surrogates
        "e\xCC\x81\x80\xCC\x81",               // a combining mark after a bad byte
        "\xE2\x80\xA8\xFF\xE3\x80\x80",        // Unicode white space around a bad byte
    };
    for (const std::string& text : illFormed) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_FALSE(Text::isValidUtf8(text));
        const std::string repaired = Text::repairUtf8(text);
        EXPECT_EQ(Text::trimmed(text), Text::trimmed(repaired));
        EXPECT_EQ(Text::collapsedWhitespace(text), Text::collapsedWhitespace(repaired));
        EXPECT_EQ(Text::isWhitespaceOnly(text), Text::isWhitespaceOnly(repaired));
        EXPECT_EQ(Text::splitWhitespace(text), Text::splitWhitespace(repaired));
        EXPECT_EQ(Text::splitNonAlphanumeric(text), Text::splitNonAlphanumeric(repaired));
        EXPECT_EQ(Text::nfc(text), Text::nfc(repaired));
        EXPECT_EQ(Text::matchingForm(text), Text::matchingForm(repaired));
        const std::size_t count = Text::graphemeCount(text);
        EXPECT_EQ(count, Text::graphemeCount(repaired));
        for (std::size_t n = 0; n <= count; ++n) {
            const std::string prefix = Text::graphemePrefix(text, n);
            EXPECT_EQ(prefix, Text::graphemePrefix(repaired, n));
            EXPECT_EQ(repaired.compare(0, prefix.size(), prefix), 0);
        }
        for (const std::string& piece : Text::splitWhitespace(text))
            EXPECT_TRUE(Text::isValidUtf8(piece));
        // Each byte of the text, alone, as a needle, in the text and in its
        // repaired copy: any range found is one of the repaired text and
        // holds exactly the needle.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::string needle = text.substr(i, 1);
            for (const std::string& haystack : {text, repaired})
                if (const auto found = Text::findOnGraphemeBoundaries(haystack, needle)) {
                    ASSERT_LE(found->end, repaired.size());
                    EXPECT_EQ(repaired.substr(found->begin, found->end - found->begin), needle);
                }
        }
    }
    EXPECT_EQ(Text::splitWhitespace("\xFF a"), (std::vector<std::string>{replacement, "a"}));
    EXPECT_EQ(Text::trimmed(" \xC3 "), replacement);
    EXPECT_EQ(Text::graphemePrefix("\xFF\xFF\xFF" "abc", 2), replacement + replacement);
    EXPECT_EQ(Text::splitNonAlphanumeric("ab\x80" "cd"), (std::vector<std::string>{"ab", "cd"}));
    // An ill-formed needle (a byte cut from a character) finds nothing: no
    // part of "é", and not the U+FFFD that its repaired form would be.
    EXPECT_FALSE(Text::findOnGraphemeBoundaries("caf\xC3\xA9", "\xA9"));
    EXPECT_FALSE(Text::findOnGraphemeBoundaries("a" + replacement, "\xBF"));
    EXPECT_FALSE(Text::findOnGraphemeBoundaries("a\xBF", "\xBF"));
    // U+FFFD written as such is an ordinary needle, also in repaired text.
    const auto replaced = Text::findOnGraphemeBoundaries("a\xBF", replacement);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->begin, 1u);
    EXPECT_EQ(replaced->end, 4u);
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
