#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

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

// ICU's own answers, computed on the whole text, to hold the shortcuts
// against: every prefix of whole clusters, and lower case then NFC.
std::vector<std::size_t> icuClusterEnds(const std::string& text)
{
    static const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    iterator->setText(unicode);
    std::vector<std::size_t> ends = {0};
    std::size_t bytes = 0;
    int32_t begin = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; begin = end, end = iterator->next()) {
        for (int32_t i = begin; i < end; i += U16_LENGTH(unicode.char32At(i)))
            bytes += static_cast<std::size_t>(U8_LENGTH(unicode.char32At(i)));
        ends.push_back(bytes);
    }
    return ends;
}

std::string icuMatchingForm(const std::string& text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::Normalizer2::getNFCInstance(status)->normalize(unicode, status).toUTF8String(out);
    return out;
}

void expectPrefixesAsIcu(const std::string& text)
{
    const std::vector<std::size_t> ends = icuClusterEnds(text);
    for (std::size_t count = 0; count < ends.size(); ++count)
        ASSERT_EQ(Text::graphemePrefix(text, count), text.substr(0, ends[count])) << text << " count " << count;
    ASSERT_EQ(Text::graphemePrefix(text, ends.size()), text) << text;
}

std::string utf8(UChar32 c)
{
    std::string out;
    icu::UnicodeString(c).toUTF8String(out);
    return out;
}

// The characters worth checking one by one: every assigned one of the
// planes in use, without private use and the ideographs of planes 2 and 3
// (plain letters like the thousands of the first plane).
template <class Check>
void forEachAssignedCharacter(Check check)
{
    for (UChar32 c = 0x80; c <= 0xE01EF; ++c) {
        if (c == 0x20000)
            c = 0xE0000;
        const int8_t type = u_charType(c);
        if (type == U_UNASSIGNED || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR)
            continue;
        check(c);
    }
}

// Text that mixes ASCII with letters, marks, joiners, Hangul, flags and
// emoji sequences, so that the cut falls before, inside and after each.
const std::string mixedTexts[] = {
    "Deal 2024-118 \xE2\x80\x93 M\xC3\xBC" "ller GmbH, Stra\xC3\x9F" "e 12\nOwner Jana\r\nnext",
    "ab" + combinedE + "cd" + markedE + "x",
    "u\xCC\x88\xCC\x84x \xC3\xBC\xCC\x84y \xE2\x80\x93\xCC\x88z", // u + marks, ü + macron, a dash with a mark
    thumbsUp + "a" + family + "b" + flag + flag + flag + "c",
    "a" + flag + "\xF0\x9F\x87\xA9" + "b",                   // a flag and a lone regional indicator
    "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 \xEA\xB0\x80\xE1\x86\xA8!", // Hangul jamo L V T, then syllable + T
    "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF \xE0\xA4\xA8\xE0\xA4\xBF", // Devanagari conjunct and a vowel sign
    "1\xD8\x80" "23 \xD8\x80\xD9\xA1",                        // an Arabic prepended sign before digits
    "a\xE2\x80\x8D" "b\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x98\x80", // joiners between letters and between emoji
    "\t\xCC\x81\r\xCC\x81\n\xCC\x81\r\n\xCC\x81",             // marks after controls start their own cluster
    "x" + std::string(400, 'y') + combinedE + std::string(300, 'z') + markedE,
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x8F\xBD" + std::string(30, '-') + "\xE2\x9D\xA4\xEF\xB8\x8F",
};

TEST(TextTest, GraphemePrefixCutsWhereIcuDoesOnMixedText)
{
    for (const std::string& text : mixedTexts)
        expectPrefixesAsIcu(text);
}

// The cut is taken without ICU's iterator wherever a cluster certainly ends;
// each character after a letter, doubled, before and after a line break shows
// that the shortcut and the iterator agree for every kind of character.
TEST(TextTest, GraphemePrefixCutsWhereIcuDoesAroundEveryCharacter)
{
    forEachAssignedCharacter([](UChar32 c) {
        const std::string character = utf8(c);
        expectPrefixesAsIcu("a" + character + character + "\r\n" + character);
    });
}

TEST(TextTest, MatchingFormIsIcusLowerCaseThenNfcOnMixedText)
{
    const std::string cases[] = {
        "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3 M\xC3\x9C" "LLER",   // final sigma beside other letters
        "\xC4\xB0stanbul \xC3\x9C\xCC\x84" "ber",                      // İ; Ü + macron composes once lowered
        "E\xCC\x81" "COLE \xE2\x84\xAA \xE2\x84\xA6 \xC7\x85 \xE1\xBA\x9E", // mark, Kelvin, Ohm, titlecase dz, capital ß
        "\xE1\x84\x80\xE1\x85\xA1 \xEA\xB0\x80\xE1\x86\xA8",           // Hangul jamo compose under NFC
        "Deal \xE2\x80\x93 M\xC3\xBC" "ller GmbH, Stra\xC3\x9F" "e, \xE2\x82\xAC 4,200",
        "\xFF" "\xC3\x84" "BC",                                        // not UTF-8: ICU's replacement
        thumbsUp + family + flag + "ABC",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(Text::matchingForm(text), icuMatchingForm(text)) << text;
}

TEST(TextTest, MatchingFormIsIcusLowerCaseThenNfcAroundEveryCharacter)
{
    forEachAssignedCharacter([](UChar32 c) {
        const std::string character = utf8(c);
        const std::string text = "A" + character + "b" + character + "\xC3\x84";
        ASSERT_EQ(Text::matchingForm(text), icuMatchingForm(text)) << "U+" << std::hex << c;
    });
}

// Long runs of ASCII are lower-cased eight bytes at a time: every ASCII
// character at every place in a word, runs that end part way into one, and
// a text whose lower case is longer than itself (capital A with stroke
// takes two bytes, its lower case three).
TEST(TextTest, MatchingFormIsIcusOnLongTextsOfEveryAsciiCharacter)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    std::vector<std::string> cases;
    for (std::size_t shift = 0; shift < 9; ++shift) {
        cases.push_back(std::string(shift, 'Q') + ascii + "\xC3\x84" + ascii.substr(shift));
        cases.push_back(std::string(shift, 'Q') + ascii);
    }
    std::string expanding;
    for (int i = 0; i < 300; ++i)
        expanding += i % 3 == 0 ? "Z" : "\xC8\xBA";
    cases.push_back(expanding);
    for (const std::string& text : cases)
        ASSERT_EQ(Text::matchingForm(text), icuMatchingForm(text)) << text.size() << " bytes";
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
