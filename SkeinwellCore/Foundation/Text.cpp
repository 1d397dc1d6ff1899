#include "SkeinwellCore/Foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace skeinwell::Text {

namespace {

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A character break iterator per thread: creating one costs far more than
// using it, and ICU iterators are not shareable between threads.
icu::BreakIterator& graphemeIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("ICU character break iterator is unavailable");
        return made;
    }();
    return *iterator;
}

const icu::Normalizer2& nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer)
        throw std::runtime_error("ICU NFC normaliser is unavailable");
    return *normalizer;
}

icu::UnicodeString normalized(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& normalizer = nfcNormalizer();
    if (normalizer.isNormalized(text, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer.normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c); }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// UTF-8 byte length of UTF-16 text, to map offsets back without converting.
std::size_t utf8Length(const icu::UnicodeString& text, int32_t begin, int32_t end)
{
    std::size_t bytes = 0;
    for (int32_t i = begin; i < end;) {
        const UChar32 c = text.char32At(i);
        bytes += static_cast<std::size_t>(U8_LENGTH(c));
        i += U16_LENGTH(c);
    }
    return bytes;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        // Runs of ASCII, most of any text, are passed eight bytes at a time.
        std::uint64_t word = 0;
        if (i + 8 <= length && (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string repairUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + 8);
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text)
{
    if (text.empty())
        return 0;
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(unicode);
    std::size_t count = 0;
    iterator.first();
    while (iterator.next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

namespace {

// The bytes of the first `count` code points of valid UTF-8 text.
std::size_t codePointPrefixBytes(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken)
        do
            ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    return end;
}

// The bytes of the first `count` clusters, or nothing when the text holds
// fewer.
std::optional<std::size_t> graphemePrefixBytes(std::string_view text, std::size_t count)
{
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(unicode);
    int32_t end = iterator.first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        end = iterator.next();
        if (end == icu::BreakIterator::DONE)
            return std::nullopt;
    }
    return utf8Length(unicode, 0, end);
}

std::string icuGraphemePrefix(std::string_view text, std::size_t count)
{
    if (text.size() <= count) // fewer bytes than clusters wanted: all of it fits
        return std::string(text);
    // Whether a cluster ends at a place is decided by the characters before
    // it and the one character after it, so a cluster that ends inside a
    // leading piece of a long text ends there in the whole text too: only
    // the piece is converted, twice the wanted count in characters.
    const std::size_t piece = codePointPrefixBytes(text, 2 * count + 16);
    if (piece < text.size())
        if (const std::optional<std::size_t> end = graphemePrefixBytes(text.substr(0, piece), count); end && *end < piece)
            return std::string(text.substr(0, *end));
    const std::optional<std::size_t> end = graphemePrefixBytes(text, count);
    return std::string(text.substr(0, end.value_or(text.size())));
}

enum class ClusterClass { ordinary, control, other };

ClusterClass clusterClass(UChar32 c)
{
    if (c < 0x80)
        return c < 0x20 || c == 0x7F ? ClusterClass::control : ClusterClass::ordinary;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
        return ClusterClass::ordinary;
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
        return ClusterClass::control;
    default:
        return ClusterClass::other;
    }
}

// Most clusters are one ordinary character, and where one ends is certain
// without ICU's iterator: after a control character (CR LF together), and
// between an ordinary character and an ordinary or control one. Every rule
// that joins characters (marks, joiners, prepended signs, Hangul, flags,
// emoji and conjunct sequences) needs a character of another class next to
// the place, and none looks back past such a certain end, so the iterator
// started there on the rest finds the clusters it finds in the whole text.
std::string graphemePrefixOfValid(std::string_view text, std::size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    std::size_t taken = 0;
    while (taken < count && end < length) {
        // Most of a text: an ASCII character other than CR before another
        // ASCII character ends its cluster.
        if (bytes[end] < 0x80 && bytes[end] != '\r' && end + 1 < length && bytes[end + 1] < 0x80) {
            ++end;
            ++taken;
            continue;
        }
        int32_t next = end;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        const ClusterClass here = clusterClass(c);
        if (c == '\r' && next < length && bytes[next] == '\n') {
            ++next;
        } else if (here == ClusterClass::other) {
            break;
        } else if (here == ClusterClass::ordinary && next < length) {
            int32_t after = next;
            UChar32 following;
            U8_NEXT(bytes, after, length, following);
            if (clusterClass(following) == ClusterClass::other)
                break;
        }
        end = next;
        ++taken;
    }
    const auto certain = static_cast<std::size_t>(end);
    if (taken == count || certain == text.size())
        return std::string(text.substr(0, certain));
    return std::string(text.substr(0, certain)) + icuGraphemePrefix(text.substr(certain), count - taken);
}

} // namespace

std::string nfc(std::string_view text) { return toUtf8(normalized(toUnicode(text))); }

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most text the rules compare is plain ASCII, where lower-casing and letter
// classes are byte rules with the same result as ICU's, without its
// conversions.
std::string lowercased(std::string_view text)
{
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text)
{
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string caseFolded(std::string_view text)
{
    // ASCII folds to its lower case.
    if (isAscii(text))
        return lowercased(text);
    icu::UnicodeString unicode = toUnicode(text);
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(unicode);
}

namespace {

// The lower case of a character that lower-cases on its own into one
// character that is precomposed and never composes with the character
// before it; nothing for any other. Capital sigma's lower case depends on
// its neighbours, and dotted capital I's is two characters.
std::optional<UChar32> settledLowerCase(UChar32 c)
{
    static const icu::Normalizer2& nfc = nfcNormalizer();
    if (c == 0x03A3 || c == 0x0130)
        return std::nullopt;
    const UChar32 lower = u_tolower(c);
    if (lower >= 0x80
        && !(nfc.hasBoundaryBefore(lower) && u_getIntPropertyValue(lower, UCHAR_NFC_QUICK_CHECK) == UNORM_YES))
        return std::nullopt;
    return lower;
}

// A text repeats its few letters outside ASCII ("ü", "ß", "–") on every
// line: each thread keeps the last answer for each slot of code points.
std::optional<UChar32> rememberedSettledLowerCase(UChar32 c)
{
    struct Answer {
        UChar32 c = -1;
        UChar32 lower = -1; // -1: none
    };
    thread_local std::array<Answer, 256> answers;
    Answer& answer = answers[static_cast<std::size_t>(c) % answers.size()];
    if (answer.c != c)
        answer = {c, settledLowerCase(c).value_or(-1)};
    if (answer.lower < 0)
        return std::nullopt;
    return answer.lower;
}

constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Eight ASCII bytes lower-cased at once: a byte's high bit marks it as at
// least "A" and at most "Z"; the sums never carry into the next byte.
std::uint64_t lowercasedAsciiWord(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t atLeastA = word + ones * (0x80 - 'A');
    const std::uint64_t pastZ = word + ones * (0x7F - 'Z');
    return word | ((atLeastA & ~pastZ & highBits) >> 2);
}

char lowercasedAscii(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Text of ASCII and characters with a settled lower case needs neither
// ICU's conversions nor its normaliser: its matching form is each
// character's lower case in turn, as no two of them compose. Nothing when
// the text holds any other character, or is not valid UTF-8. Long texts
// (a whole screen, for every verdict) are mostly ASCII, taken eight bytes
// at a time.
std::optional<std::string> settledMatchingForm(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out(text.size() + U8_MAX_LENGTH, '\0');
    std::size_t written = 0;
    for (int32_t i = 0; i < length;) {
        // A lower case may take more bytes than its capital.
        if (out.size() - written < 8 + U8_MAX_LENGTH)
            out.resize(out.size() * 2 + 8 + U8_MAX_LENGTH);
        std::uint64_t word = 0;
        if (i + 8 <= length && (std::memcpy(&word, bytes + i, 8), (word & highBits) == 0)) {
            word = lowercasedAsciiWord(word);
            std::memcpy(out.data() + written, &word, 8);
            i += 8;
            written += 8;
            continue;
        }
        if (bytes[i] < 0x80) {
            out[written++] = lowercasedAscii(bytes[i++]);
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const std::optional<UChar32> lower = c < 0 ? std::nullopt : rememberedSettledLowerCase(c);
        if (!lower)
            return std::nullopt;
        int32_t appended = 0;
        U8_APPEND_UNSAFE(out.data() + written, appended, *lower);
        written += static_cast<std::size_t>(appended);
    }
    out.resize(written);
    return out;
}

} // namespace

std::string matchingForm(std::string_view text)
{
    // Plain ASCII is already precomposed, and settles as it is lower-cased.
    if (std::optional<std::string> settled = settledMatchingForm(text))
        return std::move(*settled);
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(normalized(unicode));
}

namespace {

// Walks the UTF-8 text from both ends: the spaces are few, the text may be
// long.
std::string trimmedOfValid(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isSpace(c))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (!isSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::vector<std::string> splitWhitespaceOfValid(std::string_view text)
{
    const icu::UnicodeString unicode = toUnicode(text);
    std::vector<std::string> pieces;
    std::size_t byte = 0;
    std::size_t pieceStart = 0;
    bool inPiece = false;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        if (isSpace(c)) {
            if (inPiece)
                pieces.emplace_back(text.substr(pieceStart, byte - pieceStart));
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            pieceStart = byte;
        }
        byte += static_cast<std::size_t>(U8_LENGTH(c));
        i += U16_LENGTH(c);
    }
    if (inPiece)
        pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

} // namespace

std::vector<std::string_view> lines(std::string_view text) { return piecesBetween(text, "\n"); }

std::vector<std::string_view> piecesBetween(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string_view::npos; end = text.find(separator, start)) {
        pieces.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t stop = text.find_first_of(separators);
        if (const std::string_view piece = text.substr(0, stop); !piece.empty())
            pieces.push_back(piece);
        text = stop == std::string_view::npos ? std::string_view() : text.substr(stop + 1);
    }
    return pieces;
}

std::string collapsedWhitespace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const std::string& piece : splitWhitespace(text)) {
        if (!out.empty())
            out += ' ';
        out += piece;
    }
    return out;
}

bool isWhitespaceOnly(std::string_view text) { return splitWhitespace(text).empty(); }

namespace {

// The runs of characters whose general category is in `categories` (an ICU
// category mask); `asciiKept` answers the same for one ASCII byte.
std::vector<std::string> runsOfCategoriesOfValid(std::string_view text, uint32_t categories, bool (*asciiKept)(char))
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // In ASCII every character is its own cluster (CR LF aside, which
    // splits either way).
    if (isAscii(text)) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || !asciiKept(text[i])) {
                if (i > start)
                    pieces.emplace_back(text.substr(start, i - start));
                start = i + 1;
            }
        return pieces;
    }
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(unicode);
    std::size_t byte = 0;
    std::size_t pieceStart = 0;
    bool inPiece = false;
    for (int32_t begin = iterator.first(), end = iterator.next(); end != icu::BreakIterator::DONE;
         begin = end, end = iterator.next()) {
        const std::size_t length = utf8Length(unicode, begin, end);
        const bool wordCharacter = (U_GET_GC_MASK(unicode.char32At(begin)) & categories) != 0;
        if (!wordCharacter && inPiece)
            pieces.emplace_back(text.substr(pieceStart, byte - pieceStart));
        else if (wordCharacter && !inPiece)
            pieceStart = byte;
        inPiece = wordCharacter;
        byte += length;
    }
    if (inPiece)
        pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

// Whether the bytes of `needle` occur in `haystack`. glibc's memmem skips
// ahead by pairs of bytes, where a search by first byte stops at every
// letter the needle starts with (most needles are words of a long text).
bool holdsBytes(std::string_view haystack, std::string_view needle)
{
    return needle.empty() || ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

std::optional<Range> findOnGraphemeBoundariesOfValid(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size() || !holdsBytes(haystack, needle))
        return std::nullopt;
    const icu::UnicodeString hay = toUnicode(haystack);
    const icu::UnicodeString pin = toUnicode(needle);
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(hay);
    for (int32_t from = 0; from <= hay.length() - pin.length();) {
        const int32_t at = hay.indexOf(pin, from);
        if (at < 0)
            return std::nullopt;
        const int32_t end = at + pin.length();
        if (iterator.isBoundary(at) && iterator.isBoundary(end)) {
            const std::size_t begin = utf8Length(hay, 0, at);
            return Range{begin, begin + utf8Length(hay, at, end)};
        }
        from = at + 1;
    }
    return std::nullopt;
}

} // namespace

// The public helpers that return pieces or offsets. Text arrives repaired,
// but a helper must neither fail nor return offsets past the text when it is
// not: ICU's UTF-16 copy holds U+FFFD (three bytes) for an ill-formed byte,
// so byte offsets only mean something on valid UTF-8. Text that is not valid
// is worked on as its repaired copy, and pieces and offsets refer to that
// copy; for valid text the copy is the text itself.
namespace {

template <class Work>
auto onRepairedText(std::string_view text, Work work)
{
    if (isValidUtf8(text))
        return work(text);
    const std::string repaired = repairUtf8(text);
    return work(std::string_view(repaired));
}

} // namespace

std::string graphemePrefix(std::string_view text, std::size_t count)
{
    return onRepairedText(text, [count](std::string_view valid) { return graphemePrefixOfValid(valid, count); });
}

std::string trimmed(std::string_view text) { return onRepairedText(text, trimmedOfValid); }

std::vector<std::string> splitWhitespace(std::string_view text) { return onRepairedText(text, splitWhitespaceOfValid); }

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += texts[i];
    }
    return out;
}

std::vector<std::string> splitNonAlphanumeric(std::string_view text)
{
    return onRepairedText(text, [](std::string_view valid) {
        return runsOfCategoriesOfValid(valid, U_GC_L_MASK | U_GC_N_MASK, isAsciiAlphanumeric);
    });
}

std::vector<std::string> splitNonLetter(std::string_view text)
{
    return onRepairedText(
        text, [](std::string_view valid) { return runsOfCategoriesOfValid(valid, U_GC_L_MASK, isAsciiLetter); });
}

std::optional<Range> findOnGraphemeBoundaries(std::string_view haystack, std::string_view needle)
{
    // An ill-formed needle (a lone continuation byte, half of a character)
    // is no text: no whole characters of any haystack hold it, and its
    // repaired form would find a U+FFFD that is not the needle.
    if (needle.empty() || !isValidUtf8(needle))
        return std::nullopt;
    // Plain byte search first: most calls find nothing and need no ICU at
    // all. Repair cannot make a miss a match for a valid needle without
    // U+FFFD, as the bytes it leaves alone are all such a needle can match.
    if (needle.find("\xEF\xBF\xBD") == std::string_view::npos && !holdsBytes(haystack, needle))
        return std::nullopt;
    return onRepairedText(
        haystack, [needle](std::string_view valid) { return findOnGraphemeBoundariesOfValid(valid, needle); });
}

namespace {

template <class Integer>
std::string integerDecimalText(Integer value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

} // namespace

std::string decimal(std::int64_t value) { return integerDecimalText(value); }

std::string unsignedDecimal(std::uint64_t value) { return integerDecimalText(value); }

} // namespace skeinwell::Text
