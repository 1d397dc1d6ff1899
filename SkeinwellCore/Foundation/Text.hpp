#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode text work, all on ICU and all locale-independent. Text is UTF-8;
// lengths and prefixes count user-perceived characters (extended grapheme
// clusters) so that a cut never splits a character.
//
// Text is repaired where it enters (repairUtf8). Every helper still accepts
// any bytes: one given text that is not valid UTF-8 works on its repaired
// copy, so results, pieces and offsets then refer to that copy (for valid
// text, the text itself). Only `lines`, `piecesBetween` and `splitAt`, which
// cut at ASCII bytes, return views into the bytes as given.
namespace skeinwell::Text {

// Valid UTF-8 for text that comes from outside (window titles, recognised
// text, accessibility labels, model replies): every ill-formed sequence
// becomes U+FFFD, so nothing downstream can fail on the encoding.
std::string repairUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);
// Only bytes below 0x80: one character per byte.
bool isAscii(std::string_view text);

std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters of `text`.
std::string graphemePrefix(std::string_view text, std::size_t count);

// Unicode normalisation form C ("precomposed").
std::string nfc(std::string_view text);
// Full Unicode default lower-case mapping, independent of any locale. The one
// lower-casing of the system: pseudonyms, tool keys and fingerprints all rely
// on every caller folding text the same way.
std::string lowercased(std::string_view text);
// Full Unicode default upper-case mapping, independent of any locale ("ß"
// becomes "SS").
std::string uppercased(std::string_view text);
// Full Unicode case folding ("ß" becomes "ss"), the comparison form of
// case-insensitive regular expressions: a literal can only match a text
// ignoring case when its folded form occurs in the folded text.
std::string caseFolded(std::string_view text);
// Lower-cased, then precomposed: the form in which privacy and
// classification compare texts.
std::string matchingForm(std::string_view text);

// Without leading and trailing white space and line breaks.
std::string trimmed(std::string_view text);
// Every run of white space (line breaks included) becomes one space; the
// result is trimmed.
std::string collapsedWhitespace(std::string_view text);
// The non-empty pieces between runs of white space.
std::vector<std::string> splitWhitespace(std::string_view text);
// The texts with `separator` between each two, as written.
std::string joined(const std::vector<std::string>& texts, std::string_view separator);
// The pieces between line feeds, views into `text`: a text without line
// feeds is one line, an empty text one empty line, and a final line feed
// ends with an empty line.
std::vector<std::string_view> lines(std::string_view text);
// The pieces between the occurrences of a non-empty `separator`, views into
// `text`, empty pieces kept: n separators give n + 1 pieces.
std::vector<std::string_view> piecesBetween(std::string_view text, std::string_view separator);
// The non-empty pieces between any of the `separators` bytes, views into
// `text`; pieces are not trimmed. Separators are single bytes, so they must
// be ASCII for the pieces to stay whole UTF-8.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators);
bool isWhitespaceOnly(std::string_view text);
// The non-empty runs of letters and numbers (Unicode general categories L
// and N), split at every other character. Classified per grapheme cluster by
// its first code point, so a combining mark stays with its letter.
std::vector<std::string> splitNonAlphanumeric(std::string_view text);
// The same with letters only (category L): digits split too, so "Tags2"
// holds the word "Tags".
std::vector<std::string> splitNonLetter(std::string_view text);

struct Range {
    std::size_t begin = 0; // UTF-8 byte offsets into the haystack
    std::size_t end = 0;
};

// The first literal occurrence of `needle` in `haystack` (compared code unit
// by code unit, no folding) whose start and end both fall on grapheme
// boundaries of the haystack, so "e" never matches half of "é" written as
// "e" + U+0301. An empty or ill-formed needle never matches. An ill-formed
// haystack is repaired: the range is then one of the repaired haystack, and
// its bytes are always the needle.
std::optional<Range> findOnGraphemeBoundaries(std::string_view haystack, std::string_view needle);

// An integer in plain decimal ("-42"), the same under every locale.
std::string decimal(std::int64_t value);
// The same for the whole unsigned range (a double's bit pattern).
std::string unsignedDecimal(std::uint64_t value);

} // namespace skeinwell::Text
