#include "SkeinwellCore/Privacy/ScanCharacters.hpp"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace skeinwell::ScanCharacters {

namespace {

constexpr UChar32 longS = 0x017F;      // "ſ": a case variant of "s" for a case-insensitive pattern
constexpr UChar32 kelvinSign = 0x212A; // "K": a case variant of "k"

// The regular expression's notion of a word character and of characters
// that word boundaries look through (combining marks, format characters).
bool isRegexWordCharacter(UChar32 c)
{
    static const icu::UnicodeSet words = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
        set.freeze();
        return set;
    }();
    return words.contains(c);
}

bool isBoundaryTransparent(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR;
}

} // namespace

ScannedCodePoint scanCodePointAt(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), c);
    return {c, static_cast<std::size_t>(index)};
}

std::size_t previousCodePointStart(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<int32_t>(at);
    U8_BACK_1(bytes, 0, index);
    return static_cast<std::size_t>(index);
}

bool isAsciiLetter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }
bool isFoldedLetter(UChar32 c) { return isAsciiLetter(c) || c == longS || c == kelvinSign; }

bool isLetterOrMark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isRegexWhitespace(UChar32 c) { return u_isUWhiteSpace(c); }

bool regexWordBoundaryAt(std::string_view text, std::size_t at)
{
    bool here = false;
    if (at < text.size()) {
        const UChar32 c = scanCodePointAt(text, at).value;
        if (isBoundaryTransparent(c))
            return false;
        here = isRegexWordCharacter(c);
    }
    bool before = false;
    for (std::size_t p = at; p > 0;) {
        p = previousCodePointStart(text, p);
        const UChar32 c = scanCodePointAt(text, p).value;
        if (!isBoundaryTransparent(c)) {
            before = isRegexWordCharacter(c);
            break;
        }
    }
    return here != before;
}

bool isTokenByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Names are written in any script: a local part or a host may hold "ö" or
// "å", precomposed or as a letter and a combining mark.
bool isEmailLocalCharacter(UChar32 c)
{
    return isLetterOrMark(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isEmailDomainCharacter(UChar32 c) { return isLetterOrMark(c) || isAsciiDigit(c) || c == '.' || c == '-'; }

std::size_t tokenRunEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && isTokenByte(text[from]))
        ++from;
    return from;
}

std::optional<std::size_t> lineBreakEnd(std::string_view text, std::size_t at)
{
    const auto isBlank = [](UChar32 c) { return c == ' ' || c == '\t'; };
    at = runEnd(text, at, isBlank);
    if (at >= text.size() || (text[at] != '\n' && text[at] != '\r'))
        return std::nullopt;
    at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    return runEnd(text, at, isBlank);
}

std::size_t letterDigitTurns(std::string_view run)
{
    std::size_t turns = 0;
    int last = 0; // 1 letter, 2 digit
    for (const char c : run) {
        const int kind = isAsciiLetter(static_cast<unsigned char>(c)) ? 1 : isAsciiDigit(static_cast<unsigned char>(c)) ? 2 : 0;
        if (kind == 0)
            continue;
        if (last != 0 && kind != last)
            ++turns;
        last = kind;
    }
    return turns;
}

} // namespace skeinwell::ScanCharacters
