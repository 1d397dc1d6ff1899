#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"

using namespace skeinwell;

namespace {

// Texts of random pieces: the characters each rule turns on, their case
// variants (including the non-ASCII ones a case-insensitive pattern
// accepts), combining marks and other non-ASCII letters.
std::vector<std::string> generatedScanTexts(const std::vector<std::string>& pieces, std::size_t count, std::size_t maximumPieces)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, maximumPieces);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<RedactionScan::Span> regexSpans(std::string_view pattern, std::string_view text)
{
    std::vector<RedactionScan::Span> spans;
    for (const RegexMatch& match : Regex(pattern).allMatches(text))
        spans.push_back({match.begin, match.end});
    return spans;
}

const std::vector<std::string> commonScanPieces = {
    " ", ",", "\xC3\xA9" /* é */, "\xCC\x81" /* combining acute */, "\xE2\x80\x8D" /* zero-width joiner */,
    "\xC5\xBF" /* long s */, "\xE2\x84\xAA" /* Kelvin sign */, "\xC3\x9F" /* sharp s */, "\xD0\x96" /* Ж */};

std::vector<std::string> withCommonPieces(std::vector<std::string> pieces)
{
    pieces.insert(pieces.end(), commonScanPieces.begin(), commonScanPieces.end());
    return pieces;
}

} // namespace

TEST(RedactionScanTest, EachScannerFindsExactlyThePatternsMatches)
{
    const auto emailTexts = generatedScanTexts(
        withCommonPieces({"a", "Z", "0", ".", "@", "-", "_", "%", "+", "ab", "x.y", ".co", "@b.c"}), 4000, 24);
    // Texts that hold a match at all, so the comparison cannot pass on misses alone.
    std::size_t emailHits = 0, tokenHits = 0, labelHits = 0;
    for (const std::string& text : emailTexts) {
        const auto expected = regexSpans(RedactionScan::emailPattern, text);
        ASSERT_EQ(RedactionScan::emailAddresses(text), expected) << text;
        emailHits += expected.empty() ? 0 : 1;
    }

    const auto tokenTexts = generatedScanTexts(
        withCommonPieces({"abcdefgh", "ABCDEFGH", "12345678", "a1b2c3d4", "abcdefghijklmnop", "0123456789abcdef", "-",
                          "--", "_", "x", "9", "-a", "a-", "b_-"}),
        4000, 16);
    for (const std::string& text : tokenTexts) {
        const auto expected = regexSpans(RedactionScan::longTokenPattern, text);
        ASSERT_EQ(RedactionScan::longTokens(text), expected) << text;
        tokenHits += expected.empty() ? 0 : 1;
    }

    const auto labelTexts = generatedScanTexts(withCommonPieces({"password", "PassWord", "passwd", "pa\xC3\x9Fwd",
        "api", "Api", "key", "KEY", "secret", "\xC5\xBF" "ecret", "access", "token", "_", "-", ".", ":", "=", "x",
        "\xC2\xA0", "\t", "\n", "\v", "\xC2\x85", "aws_", ": v", "=1", "[LONG TOKEN]", "[LOCAL PATH]", "[LONG", " TOKEN]",
        "[long token]"}), 4000, 14);
    const Regex labelPattern(RedactionScan::labelledValuePattern);
    for (const std::string& text : labelTexts) {
        std::vector<RedactionScan::LabelledValue> expected;
        for (const RegexMatch& match : labelPattern.allMatches(text)) {
            const std::size_t labelBegin = match.begin;
            expected.push_back({{match.begin, match.end}, {labelBegin, labelBegin + match.group(1)->size()}});
        }
        ASSERT_EQ(RedactionScan::labelledValues(text), expected) << text;
        labelHits += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(emailHits, 200u);
    EXPECT_GT(tokenHits, 200u);
    EXPECT_GT(labelHits, 200u);
}

TEST(RedactionScanTest, FormsTheRulesKnowOfAreFound)
{
    struct Case {
        std::string text;
        std::vector<std::string> found;
    };
    const auto foundTexts = [](std::string_view text, const std::vector<RedactionScan::Span>& spans) {
        std::vector<std::string> texts;
        for (const RedactionScan::Span& span : spans)
            texts.emplace_back(text.substr(span.begin, span.end - span.begin));
        return texts;
    };
    const std::vector<Case> passwords = {
        {"https://ann:hunter2@example.com/x", {"hunter2"}},
        {"postgres://db:p:w@10.0.0.1:5432/app and ftp://u:v@h", {"p:w", "v"}},
        {"https://ann@example.com/x https://ann:@host", {}}, // no password, or an empty one
        {"https://example.com/a:b@c", {}},                   // the "@" is in the path
        {"://a:b@c", {}},                                    // no scheme
    };
    for (const Case& c : passwords)
        EXPECT_EQ(foundTexts(c.text, RedactionScan::addressPasswords(c.text)), c.found) << c.text;

    const std::string block = "-----BEGIN RSA PRIVATE KEY-----\nMIIE+ab/c=\n-----END RSA PRIVATE KEY-----";
    const std::vector<Case> keys = {
        {"key:\n" + block + "\nafter", {block}},
        {"-----BEGIN PRIVATE KEY-----\nMIIE+ab", {"-----BEGIN PRIVATE KEY-----\nMIIE+ab"}}, // cut off
        {"-----BEGIN CERTIFICATE-----\nMIIE\n-----END CERTIFICATE-----", {}},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\na\n-----END CERTIFICATE-----\nb\n-----END OPENSSH PRIVATE KEY-----",
            {"-----BEGIN OPENSSH PRIVATE KEY-----\na\n-----END CERTIFICATE-----\nb\n-----END OPENSSH PRIVATE KEY-----"}},
    };
    for (const Case& c : keys)
        EXPECT_EQ(foundTexts(c.text, RedactionScan::privateKeyBlocks(c.text)), c.found) << c.text;
}
