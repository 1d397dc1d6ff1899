#include "SkeinwellCore/Privacy/BrokenSecretScan.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "SkeinwellCore/Privacy/ScanCharacters.hpp"

namespace skeinwell::RedactionScan {

using namespace ScanCharacters;

namespace {

constexpr std::array<std::string_view, 11> keyPrefixes
    = {"sk-", "sk_", "pk-", "pk_", "ghp_", "gho_", "github_pat_", "glpat-", "xoxb-", "xoxp-", "shpat_"};
constexpr std::array<std::string_view, 5> environmentSecretWords = {"token", "secret", "key", "password", "pat"};

constexpr std::size_t minimumKeyCharacters = 8;
constexpr std::size_t minimumKeyCharactersWithoutDigits = 16;
constexpr std::size_t minimumPieceLength = 4;

bool isQuote(char c) { return c == '"' || c == '\'' || c == '`'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithFolded(std::string_view text, std::size_t at, std::string_view lowerLiteral)
{
    if (text.size() - at < lowerLiteral.size())
        return false;
    for (std::size_t i = 0; i < lowerLiteral.size(); ++i)
        if (asciiLower(text[at + i]) != lowerLiteral[i])
            return false;
    return true;
}

bool endsWithFolded(std::string_view text, std::string_view lowerLiteral)
{
    return text.size() >= lowerLiteral.size() && startsWithFolded(text, text.size() - lowerLiteral.size(), lowerLiteral);
}

struct Composition {
    std::size_t keyCharacters = 0;
    bool letters = false;
    bool digits = false;
};

Composition compositionOf(std::string_view value)
{
    Composition composition;
    for (const char c : value) {
        if (!isTokenByte(c))
            continue;
        ++composition.keyCharacters;
        composition.letters = composition.letters || isAsciiLetter(static_cast<unsigned char>(c));
        composition.digits = composition.digits || isAsciiDigit(static_cast<unsigned char>(c));
    }
    return composition;
}

// A line that starts with the rest of a wrapped key: key characters with
// letters and digits, then a quote, a comma or the line's end.
std::optional<std::size_t> continuationLineEnd(std::string_view text, std::size_t from)
{
    const auto lineStart = lineBreakEnd(text, from);
    if (!lineStart)
        return std::nullopt;
    const std::size_t stop = tokenRunEnd(text, *lineStart);
    const Composition run = compositionOf(text.substr(*lineStart, stop - *lineStart));
    if (!run.letters || !run.digits)
        return std::nullopt;
    if (stop < text.size() && !isQuote(text[stop]) && text[stop] != ',' && !isLineEnd(text[stop]))
        return std::nullopt;
    return stop;
}

// After one blank, a piece of a key that recognition split off.
std::optional<std::size_t> keyPieceEnd(std::string_view text, std::size_t from)
{
    if (from + 1 >= text.size() || text[from] != ' ' || !isTokenByte(text[from + 1]))
        return std::nullopt;
    const std::size_t stop = tokenRunEnd(text, from + 1);
    if (!regexWordBoundaryAt(text, stop) || !isKeyPiece(text.substr(from + 1, stop - from - 1)))
        return std::nullopt;
    return stop;
}

// The end of the pieces and continuation lines that join a key ending at `from`.
std::size_t joinedPiecesEnd(std::string_view text, std::size_t from, bool acrossLines)
{
    for (;;) {
        if (const auto piece = keyPieceEnd(text, from))
            from = *piece;
        else if (const auto line = acrossLines ? continuationLineEnd(text, from) : std::nullopt)
            from = *line;
        else
            return from;
    }
}

std::optional<std::size_t> keyPrefixEnd(std::string_view text, std::size_t at)
{
    for (const std::string_view prefix : keyPrefixes)
        if (startsWithFolded(text, at, prefix))
            return at + prefix.size();
    return std::nullopt;
}

bool mayStartKeyPrefix(char c)
{
    switch (asciiLower(c)) {
    case 's': case 'p': case 'g': case 'x':
        return true;
    default:
        return false;
    }
}

// The masks other rules leave, and how far each lets a continuation reach.
struct Mask {
    std::size_t end = 0;
    bool token = false; // a key, token or labelled value: wraps onto the next line
    bool takesHost = false;
};

std::optional<Mask> maskAt(std::string_view text, std::size_t at)
{
    struct Known {
        std::string_view text;
        bool token;
        bool takesHost;
    };
    static constexpr Known masks[] = {
        {"[KEY]", true, true},
        {"[LONG TOKEN]", true, true},
        {"[TOKEN]", true, true},
        {"[REDACTED]", true, false},
        {"[EMAIL]", false, true},
        {"[PRIVATE KEY]", false, true},
        {"[LONG NUMBER]", false, true},
    };
    for (const Known& mask : masks)
        if (text.compare(at, mask.text.size(), mask.text) == 0)
            return Mask{at + mask.text.size(), mask.token, mask.takesHost};
    // "[EMAIL:" and 32 letters a to p.
    static constexpr std::string_view keyed = "[EMAIL:";
    static constexpr std::size_t pseudonymLength = 40;
    if (text.compare(at, keyed.size(), keyed) != 0 || text.size() - at < pseudonymLength || text[at + pseudonymLength - 1] != ']')
        return std::nullopt;
    const std::string_view letters = text.substr(at + keyed.size(), pseudonymLength - keyed.size() - 1);
    if (!std::ranges::all_of(letters, [](char c) { return c >= 'a' && c <= 'p'; }))
        return std::nullopt;
    return Mask{at + pseudonymLength, false, true};
}

std::optional<std::size_t> hostEnd(std::string_view text, std::size_t at)
{
    if (at >= text.size() || text[at] != '@')
        return std::nullopt;
    const std::size_t end = runEnd(text, at + 1, isEmailDomainCharacter);
    if (end == at + 1)
        return std::nullopt;
    return end;
}

bool isIdentifierByte(char c) { return isTokenByte(c) || c == '.'; }

// An environment-style name ending just before `end`, or nothing.
std::optional<std::size_t> environmentLabelBegin(std::string_view text, std::size_t end, std::size_t floor)
{
    std::size_t begin = end;
    while (begin > floor && isIdentifierByte(text[begin - 1]))
        --begin;
    const std::string_view label = text.substr(begin, end - begin);
    for (const std::string_view word : environmentSecretWords) {
        if (label.size() < word.size() + 2 || !endsWithFolded(label, word))
            continue;
        if (label[label.size() - word.size() - 1] == '_')
            return begin;
    }
    return std::nullopt;
}

// "primary_key=True)", "cache_key: null": a program's constant, never a secret.
bool startsWithCodeLiteral(std::string_view value)
{
    static constexpr std::string_view literals[] = {"true", "false", "none", "null", "nil", "undefined"};
    const std::size_t wordEnd = std::min(tokenRunEnd(value, 0), value.size());
    const std::string_view word = value.substr(0, wordEnd);
    return std::ranges::any_of(literals, [word](std::string_view literal) {
        return word.size() == literal.size() && startsWithFolded(word, 0, literal);
    });
}

// The value after a separator at `at`: its span, and whether quotes enclose it.
std::optional<std::pair<Span, bool>> environmentValueAt(std::string_view text, std::size_t at)
{
    std::size_t begin = at;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    if (begin >= text.size() || isLineEnd(text[begin]))
        return std::nullopt;
    if (isQuote(text[begin])) {
        const char quote = text[begin];
        ++begin;
        std::size_t end = begin;
        while (end < text.size() && text[end] != quote && !isLineEnd(text[end]))
            ++end;
        if (end == begin)
            return std::nullopt;
        return std::pair{Span{begin, end}, true};
    }
    std::size_t end = begin;
    while (end < text.size() && !isLineEnd(text[end]) && !isQuote(text[end]) && text.compare(end, 2, " |") != 0)
        ++end;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (end == begin || startsWithCodeLiteral(text.substr(begin, end - begin)))
        return std::nullopt;
    return std::pair{Span{begin, end}, false};
}

} // namespace

bool isKeyPiece(std::string_view run)
{
    if (run.size() < minimumPieceLength)
        return false;
    if (letterDigitTurns(run) >= 2)
        return true;
    const bool upper = std::ranges::any_of(run, [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool lower = std::ranges::any_of(run, [](char c) { return c >= 'a' && c <= 'z'; });
    return upper && lower && compositionOf(run).digits;
}

std::vector<Span> prefixedKeys(std::string_view text)
{
    std::vector<Span> found;
    std::size_t floor = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!mayStartKeyPrefix(text[at]))
            continue;
        const auto valueBegin = keyPrefixEnd(text, at);
        if (!valueBegin)
            continue;
        std::size_t begin = at;
        bool glued = false;
        if (!regexWordBoundaryAt(text, at)) {
            // One stray glyph glued before the prefix, itself at a word's start.
            if (at == floor)
                continue;
            const std::size_t glyph = previousCodePointStart(text, at);
            if (glyph < floor || isRegexWhitespace(scanCodePointAt(text, glyph).value) || !regexWordBoundaryAt(text, glyph))
                continue;
            begin = glyph;
            glued = true;
        }
        const std::size_t end = joinedPiecesEnd(text, tokenRunEnd(text, *valueBegin), true);
        const Composition value = compositionOf(text.substr(*valueBegin, end - *valueBegin));
        const bool mixed = value.letters && value.digits;
        const bool longEnough = mixed ? value.keyCharacters >= minimumKeyCharacters
                                      : value.keyCharacters >= minimumKeyCharactersWithoutDigits;
        if (!longEnough || (glued && !mixed))
            continue;
        found.push_back({begin, end});
        floor = end;
        at = end - 1;
    }
    return found;
}

std::vector<EnvironmentValue> environmentValues(std::string_view text)
{
    std::vector<EnvironmentValue> found;
    std::size_t floor = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '=' && c != ':')
            continue;
        // "==" compares and "::" names a scope: neither assigns a value.
        if ((at + 1 < text.size() && text[at + 1] == c) || (at > 0 && text[at - 1] == c))
            continue;
        std::size_t labelEnd = at;
        while (labelEnd > floor && (text[labelEnd - 1] == ' ' || text[labelEnd - 1] == '\t'))
            --labelEnd;
        const bool quotedLabel = labelEnd > floor && isQuote(text[labelEnd - 1]);
        if (quotedLabel)
            --labelEnd;
        const auto labelBegin = environmentLabelBegin(text, labelEnd, floor);
        if (!labelBegin)
            continue;
        const auto value = environmentValueAt(text, at + 1);
        if (!value)
            continue;
        const auto [valueSpan, quotedValue] = *value;
        const bool quoted = quotedLabel || quotedValue;
        found.push_back({{*labelBegin, valueSpan.end}, {*labelBegin, quoted ? valueSpan.begin : labelEnd}, quoted});
        floor = valueSpan.end;
        at = valueSpan.end - 1;
    }
    return found;
}

std::vector<Span> maskContinuations(std::string_view text)
{
    std::vector<Span> found;
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const auto mask = maskAt(text, at);
        if (!mask)
            continue;
        std::size_t end = mask->end;
        for (;;) {
            if (const auto host = mask->takesHost ? hostEnd(text, end) : std::nullopt)
                end = *host;
            else if (const auto pieces = joinedPiecesEnd(text, end, mask->token); pieces > end)
                end = pieces;
            else
                break;
        }
        if (end > mask->end)
            found.push_back({mask->end, end});
        at = end - 1;
    }
    return found;
}

std::vector<EmailFragment> addressesCutAfterADot(std::string_view text)
{
    std::vector<EmailFragment> found;
    std::size_t floor = 0;
    for (const Span& address : emailAddresses(text)) {
        if (const auto cut = cutLocalPartBefore(text, address.begin, floor)) {
            std::string whole(text.substr(cut->begin, cut->end - cut->begin));
            whole += text.substr(address.begin, address.end - address.begin);
            found.push_back({{cut->begin, address.end}, std::move(whole)});
        }
        floor = address.end;
    }
    return found;
}

} // namespace skeinwell::RedactionScan
