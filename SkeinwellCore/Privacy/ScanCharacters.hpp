#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <unicode/umachine.h>

// The character classes and positions that the redaction scanners share,
// each as the regular-expression engine reads it. All take valid UTF-8;
// offsets are bytes.
namespace skeinwell::ScanCharacters {

struct ScannedCodePoint {
    UChar32 value = 0;
    std::size_t next = 0;
};

ScannedCodePoint scanCodePointAt(std::string_view text, std::size_t at);
std::size_t previousCodePointStart(std::string_view text, std::size_t at);

bool isAsciiLetter(UChar32 c);
bool isAsciiDigit(UChar32 c);
// [A-Z] under case-insensitive matching: with "ſ" and the Kelvin sign.
bool isFoldedLetter(UChar32 c);
// A letter or combining mark of any script: what a name is written in.
bool isLetterOrMark(UChar32 c);
// `\s`: the White_Space property, vertical tab and U+0085 included.
bool isRegexWhitespace(UChar32 c);
// `\b` at `at` as the regular-expression engine decides it.
bool regexWordBoundaryAt(std::string_view text, std::size_t at);

// [A-Za-z0-9_-]: what keys and tokens are made of.
bool isTokenByte(char c);

bool isEmailLocalCharacter(UChar32 c);
bool isEmailDomainCharacter(UChar32 c);

// The end of the run of code points from `from` that `belongs` accepts.
template <class Predicate>
std::size_t runEnd(std::string_view text, std::size_t from, Predicate&& belongs)
{
    while (from < text.size()) {
        const ScannedCodePoint c = scanCodePointAt(text, from);
        if (!belongs(c.value))
            break;
        from = c.next;
    }
    return from;
}

// The end of the run of key and token characters from `from`.
std::size_t tokenRunEnd(std::string_view text, std::size_t from);

// The end of a line break at `at` ("\r\n", "\n" or "\r") with the blanks
// around it, or nothing when no line break is there.
std::optional<std::size_t> lineBreakEnd(std::string_view text, std::size_t at);

// How often letters and digits take turns in a run of key characters
// ("_" and "-" count as neither).
std::size_t letterDigitTurns(std::string_view run);

} // namespace skeinwell::ScanCharacters
