#include "SkeinwellCore/Privacy/RedactionScan.hpp"

#include <algorithm>
#include <optional>

#include "SkeinwellCore/Privacy/ScanCharacters.hpp"

namespace skeinwell::RedactionScan {

using namespace ScanCharacters;

namespace {

constexpr UChar32 longS = 0x017F;       // "ſ": a case variant of "s" for a case-insensitive pattern
constexpr UChar32 kelvinSign = 0x212A;  // "K": a case variant of "k"
constexpr UChar32 sharpS = 0x00DF;      // "ß": folds to "ss" in a case-insensitive literal
constexpr UChar32 capitalSharpS = 0x1E9E;

// The start of the local part before the "@" at `at`, no earlier than
// `from`; `at` when there is none.
std::size_t localPartBegin(std::string_view text, std::size_t at, std::size_t from)
{
    std::size_t begin = at;
    while (begin > from) {
        const std::size_t previous = previousCodePointStart(text, begin);
        if (!isEmailLocalCharacter(scanCodePointAt(text, previous).value))
            break;
        begin = previous;
    }
    return begin;
}

// The end of "@" + domain for the "@" at `at`, when the domain part of the
// pattern matches there: the greedy domain run backs off to its last "."
// that two letters follow, and the letters run on from there.
std::optional<std::size_t> emailDomainEnd(std::string_view text, std::size_t at)
{
    const std::size_t domainEnd = runEnd(text, at + 1, isEmailDomainCharacter);
    std::optional<std::size_t> lastDot;
    for (std::size_t k = at + 2; k < domainEnd;) {
        const ScannedCodePoint c = scanCodePointAt(text, k);
        if (c.value == '.' && c.next < domainEnd) {
            const ScannedCodePoint first = scanCodePointAt(text, c.next);
            if (isFoldedLetter(first.value) && first.next < domainEnd
                && isFoldedLetter(scanCodePointAt(text, first.next).value))
                lastDot = k;
        }
        k = c.next;
    }
    if (!lastDot)
        return std::nullopt;
    return runEnd(text, *lastDot + 1, isFoldedLetter);
}

// Inside a run of token characters only "-" is not a word character, so a
// boundary lies exactly where "-" meets a letter, digit or "_"; at the run's
// edges the neighbours outside decide.
bool tokenBoundaryAt(std::string_view text, std::size_t at, std::size_t runBegin, std::size_t runEnd)
{
    if (at == runBegin || at == runEnd)
        return regexWordBoundaryAt(text, at);
    return (text[at - 1] == '-') != (text[at] == '-');
}

bool isLabelContinuation(UChar32 c)
{
    return isFoldedLetter(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == '-';
}

// Matches `literal` (lower-case ASCII) at `at` as a case-insensitive
// regular-expression literal does, full case folding included.
std::optional<std::size_t> foldedLiteralEnd(std::string_view text, std::size_t at, std::string_view literal)
{
    std::size_t j = 0;
    while (j < literal.size()) {
        if (at >= text.size())
            return std::nullopt;
        const ScannedCodePoint c = scanCodePointAt(text, at);
        const char want = literal[j];
        if (c.value < 0x80 && (c.value | 0x20) == want && isAsciiLetter(c.value))
            j += 1;
        else if ((want == 's' && c.value == longS) || (want == 'k' && c.value == kelvinSign))
            j += 1;
        else if ((c.value == sharpS || c.value == capitalSharpS) && literal.substr(j, 2) == "ss")
            j += 2;
        else
            return std::nullopt;
        at = c.next;
    }
    return at;
}

std::optional<std::size_t> optionalSeparatorEnd(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == '_' || text[at] == ' ' || text[at] == '-'))
        return at + 1;
    return std::nullopt;
}

// "api key" and "access token": two words, optionally joined by "_", " " or "-".
std::optional<std::size_t> joinedWordsEnd(std::string_view text, std::size_t at, std::string_view head, std::string_view tail)
{
    const auto headEnd = foldedLiteralEnd(text, at, head);
    if (!headEnd)
        return std::nullopt;
    if (const auto separator = optionalSeparatorEnd(text, *headEnd))
        if (const auto end = foldedLiteralEnd(text, *separator, tail))
            return end;
    return foldedLiteralEnd(text, *headEnd, tail);
}

// The end of a label at `at`, trying the alternatives in the pattern's order.
std::optional<std::size_t> labelEnd(std::string_view text, std::size_t at)
{
    if (const auto end = foldedLiteralEnd(text, at, "password"))
        return end;
    if (const auto end = foldedLiteralEnd(text, at, "passwd"))
        return end;
    if (const auto end = joinedWordsEnd(text, at, "api", "key"))
        return end;
    if (const auto end = foldedLiteralEnd(text, at, "secret"))
        return end;
    return joinedWordsEnd(text, at, "access", "token");
}

// What follows a label: blanks, ":" or "=", blanks and at least one other
// character; the end of the value, or nothing.
std::optional<std::size_t> labelledValueEnd(std::string_view text, std::size_t at)
{
    at = runEnd(text, at, isRegexWhitespace);
    if (at >= text.size() || (text[at] != ':' && text[at] != '='))
        return std::nullopt;
    const std::size_t valueBegin = runEnd(text, at + 1, isRegexWhitespace);
    const std::size_t valueEnd = wordEnd(text, valueBegin);
    if (valueEnd == valueBegin)
        return std::nullopt;
    return valueEnd;
}

bool mayStartLabel(char c)
{
    switch (c | 0x20) {
    case 'p': case 'a': case 's':
        return true;
    default:
        return c == '\xC5' || c == '\xE2'; // "ſ" and "K"
    }
}

} // namespace

std::size_t wordEnd(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        if (text[at] == '[') {
            const auto placeholder = std::find_if(blankHoldingPlaceholders.begin(), blankHoldingPlaceholders.end(),
                [&](std::string_view p) { return text.compare(at, p.size(), p) == 0; });
            if (placeholder != blankHoldingPlaceholders.end()) {
                at += placeholder->size();
                continue;
            }
        }
        const ScannedCodePoint c = scanCodePointAt(text, at);
        if (isRegexWhitespace(c.value))
            break;
        at = c.next;
    }
    return at;
}

namespace {

// Where a shell prompt's path ends: the first blank, line break, "$", "#"
// or "]" from `from`. Remembers its last answer, since every "@" inside
// one long path asks about the same stretch.
class PromptPathScan {
public:
    explicit PromptPathScan(std::string_view text)
        : m_text(text)
    {
    }

    std::size_t stop(std::size_t from)
    {
        if (from < m_from || from > m_stop) {
            m_from = from;
            m_stop = m_text.find_first_of(" \t\r\n$#]", from);
            if (m_stop == std::string_view::npos)
                m_stop = m_text.size();
        }
        return m_stop;
    }

private:
    std::string_view m_text;
    std::size_t m_from = 1;
    std::size_t m_stop = 0;
};

// "user@host:~/src$" or "[user@host ~]#": a host, ":" or a blank, a path
// from "~" or "/", and the prompt's "$" or "#" before a blank or the end.
bool isShellPrompt(std::string_view text, std::size_t hostEnd, PromptPathScan& paths)
{
    if (hostEnd + 1 >= text.size() || (text[hostEnd] != ':' && text[hostEnd] != ' '))
        return false;
    const std::size_t pathBegin = hostEnd + 1;
    if (text[pathBegin] != '~' && text[pathBegin] != '/')
        return false;
    std::size_t at = paths.stop(pathBegin);
    if (text[hostEnd] == ' ') {
        if (at >= text.size() || text[at] != ']')
            return false;
        ++at;
    }
    if (at >= text.size() || (text[at] != '$' && text[at] != '#'))
        return false;
    return at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\n' || text[at + 1] == '\r';
}

} // namespace

std::vector<EmailFragment> emailFragments(std::string_view text)
{
    std::vector<EmailFragment> found;
    PromptPathScan paths(text);
    std::size_t searchFrom = 0;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', std::max(at + 1, searchFrom))) {
        const std::size_t localBegin = localPartBegin(text, at, searchFrom);
        if (localBegin == at)
            continue;
        std::size_t begin = localBegin;
        std::string local(text.substr(localBegin, at - localBegin));
        if (const auto cut = cutLocalPartBefore(text, localBegin, searchFrom)) {
            begin = cut->begin;
            local.insert(0, text.substr(cut->begin, cut->end - cut->begin));
        }
        const std::size_t domainEnd = runEnd(text, at + 1, isEmailDomainCharacter);
        EmailFragment fragment{{begin, domainEnd}, std::nullopt};
        if (const auto nextLine = lineBreakEnd(text, domainEnd)) {
            // The next line completes the domain: the address was wrapped.
            const std::size_t restEnd = runEnd(text, *nextLine, isEmailDomainCharacter);
            const std::string joined = std::string(text.substr(at, domainEnd - at)) + std::string(text.substr(*nextLine, restEnd - *nextLine));
            if (const auto joinedEnd = emailDomainEnd(joined, 0)) {
                const std::size_t end = *nextLine + (*joinedEnd - (domainEnd - at));
                fragment = {{begin, end}, local + joined.substr(0, *joinedEnd)};
            }
        } else if (domainEnd > at + 1 && isShellPrompt(text, domainEnd, paths)) {
            continue;
        }
        found.push_back(fragment);
        searchFrom = fragment.span.end;
    }
    return found;
}

std::optional<CutLocalPart> cutLocalPartBefore(std::string_view text, std::size_t localBegin, std::size_t floor)
{
    std::size_t dotEnd = localBegin;
    if (localBegin >= 2 && text[localBegin - 1] == ' ' && text[localBegin - 2] != ' ') {
        dotEnd = localBegin - 1;
    } else {
        // Back over blanks, one line break and blanks, to the previous line's end.
        std::size_t at = localBegin;
        while (at > floor && (text[at - 1] == ' ' || text[at - 1] == '\t'))
            --at;
        if (at == floor || (text[at - 1] != '\n' && text[at - 1] != '\r'))
            return std::nullopt;
        at -= at >= floor + 2 && text.compare(at - 2, 2, "\r\n") == 0 ? 2 : 1;
        while (at > floor && (text[at - 1] == ' ' || text[at - 1] == '\t'))
            --at;
        dotEnd = at;
    }
    if (dotEnd <= floor || text[dotEnd - 1] != '.')
        return std::nullopt;
    const std::size_t begin = localPartBegin(text, dotEnd, floor);
    const std::string_view run = text.substr(begin, dotEnd - begin);
    if (run.find_first_not_of('.') == std::string_view::npos)
        return std::nullopt;
    return CutLocalPart{begin, dotEnd};
}

std::vector<Span> emailAddresses(std::string_view text)
{
    std::vector<Span> found;
    std::size_t searchFrom = 0;
    for (std::size_t at = text.find('@'); at != std::string_view::npos;) {
        const std::size_t begin = localPartBegin(text, at, searchFrom);
        if (begin < at) {
            if (const auto end = emailDomainEnd(text, at)) {
                found.push_back({begin, *end});
                searchFrom = *end;
                at = text.find('@', *end);
                continue;
            }
        }
        at = text.find('@', at + 1);
    }
    return found;
}

std::vector<Span> longTokens(std::string_view text)
{
    static constexpr std::size_t minimumLength = 32;
    std::vector<Span> found;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!isTokenByte(text[at])) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        while (at < text.size() && isTokenByte(text[at]))
            ++at;
        const std::size_t end = at;
        if (end - begin < minimumLength)
            continue;
        // A later start only makes every condition harder, so the first
        // boundary decides the run.
        std::size_t start = begin;
        while (start + minimumLength <= end && !tokenBoundaryAt(text, start, begin, end))
            ++start;
        if (start + minimumLength > end)
            continue;
        const std::string_view rest = text.substr(start, end - start);
        if (rest.find_first_of("0123456789") == std::string_view::npos
            || rest.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos)
            continue;
        std::size_t stop = end;
        while (stop >= start + minimumLength && !tokenBoundaryAt(text, stop, begin, end))
            --stop;
        if (stop >= start + minimumLength)
            found.push_back({start, stop});
    }
    return found;
}

std::vector<LabelledValue> labelledValues(std::string_view text)
{
    std::vector<LabelledValue> found;
    // Labels inside one identifier share its end and what follows it:
    // remember the last identifier and the last answer, so a long identifier
    // full of labels is read once.
    std::size_t identifierBegin = 1, identifierEnd = 0;
    const auto continuationEnd = [&](std::size_t from) {
        if (from < identifierBegin || from > identifierEnd) {
            identifierBegin = from;
            identifierEnd = runEnd(text, from, isLabelContinuation);
        }
        return identifierEnd;
    };
    std::size_t cachedFrom = std::string_view::npos;
    std::optional<std::size_t> cachedEnd;
    const auto valueEnd = [&](std::size_t from) {
        if (from != cachedFrom) {
            cachedFrom = from;
            cachedEnd = labelledValueEnd(text, from);
        }
        return cachedEnd;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        if (!mayStartLabel(text[at])) {
            ++at;
            continue;
        }
        const bool afterJoiner = at > 0 && (text[at - 1] == '_' || text[at - 1] == '.' || text[at - 1] == '-');
        const auto end = labelEnd(text, at);
        if (end && (afterJoiner || regexWordBoundaryAt(text, at))) {
            std::size_t labelStop = *end;
            if (labelStop < text.size() && (text[labelStop] == '_' || text[labelStop] == '.' || text[labelStop] == '-'))
                labelStop = continuationEnd(labelStop + 1);
            if (const auto stop = valueEnd(labelStop)) {
                found.push_back({{at, *stop}, {at, labelStop}});
                at = *stop;
                continue;
            }
        }
        ++at;
    }
    return found;
}

std::vector<Span> addressPasswords(std::string_view text)
{
    std::vector<Span> found;
    for (std::size_t slashes = text.find("://"); slashes != std::string_view::npos;
         slashes = text.find("://", slashes + 1)) {
        if (slashes == 0 || !isTokenByte(text[slashes - 1]))
            continue;
        const std::size_t userBegin = slashes + 3;
        const std::size_t authorityEnd = text.find_first_of("/?#@ \t\r\n", userBegin);
        if (authorityEnd == std::string_view::npos || text[authorityEnd] != '@')
            continue;
        const std::size_t colon = text.substr(0, authorityEnd).find(':', userBegin);
        if (colon != std::string_view::npos && colon + 1 < authorityEnd)
            found.push_back({colon + 1, authorityEnd});
    }
    return found;
}

std::vector<Span> privateKeyBlocks(std::string_view text)
{
    static constexpr std::string_view begin = "-----BEGIN ";
    static constexpr std::string_view end = "-----END ";
    static constexpr std::string_view keyLineEnd = "PRIVATE KEY-----";
    // "-----BEGIN RSA PRIVATE KEY-----": the marker, capitals, digits and
    // blanks, then "PRIVATE KEY-----"; the end of that line, or nothing.
    const auto keyLineStop = [&](std::size_t at, std::string_view marker) -> std::optional<std::size_t> {
        std::size_t p = at + marker.size();
        while (p < text.size() && ((text[p] >= 'A' && text[p] <= 'Z') || (text[p] >= '0' && text[p] <= '9') || text[p] == ' ')) {
            if (text.substr(p, keyLineEnd.size()) == keyLineEnd)
                return p + keyLineEnd.size();
            ++p;
        }
        return std::nullopt;
    };
    std::vector<Span> found;
    for (std::size_t at = text.find(begin); at != std::string_view::npos;) {
        const auto headerStop = keyLineStop(at, begin);
        if (!headerStop) {
            at = text.find(begin, at + 1);
            continue;
        }
        std::size_t stop = text.size();
        for (std::size_t footer = text.find(end, *headerStop); footer != std::string_view::npos;
             footer = text.find(end, footer + 1)) {
            if (const auto footerStop = keyLineStop(footer, end)) {
                stop = *footerStop;
                break;
            }
        }
        found.push_back({at, stop});
        at = text.find(begin, stop);
    }
    return found;
}

} // namespace skeinwell::RedactionScan
