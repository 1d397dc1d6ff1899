#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Linear-time scanners for the redaction rules whose regular expressions
// backtrack badly on long runs (a base64 blob, a minified file, a long dotted
// host name). Each finds exactly the matches of its pattern, below, as a
// regular-expression search finds them: leftmost, non-overlapping, in order.
// All take valid UTF-8; offsets are bytes.
namespace skeinwell::RedactionScan {

// Local parts and hosts in any script ("björn.åkesson@", "@müller.de"); the
// top-level domain in ASCII letters.
inline constexpr std::string_view emailPattern = R"((?i)[\p{L}\p{M}0-9._%+-]+@[\p{L}\p{M}0-9.-]+\.[A-Z]{2,})";
inline constexpr std::string_view longTokenPattern =
    R"(\b(?=[A-Za-z0-9_-]{32,}\b)(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{32,}\b)";
// The placeholders of the rules that hold a blank. A rule that takes "the
// next word" takes one of these whole, so no rule ever cuts what an earlier
// one left ("OPENAI_API_KEY=[LONG TOKEN]" must not become "…[REDACTED] TOKEN]").
inline constexpr std::array<std::string_view, 4> blankHoldingPlaceholders
    = {"[LONG TOKEN]", "[LONG NUMBER]", "[PRIVATE KEY]", "[LOCAL PATH]"};
// "The next word": the characters up to the next white space, where such a
// placeholder (as written, whatever the case of the rest of the pattern)
// counts as non-blank. Possessive, so a long word costs no backtracking.
inline constexpr std::string_view wordPattern
    = R"((?:(?-i:\[(?:LONG TOKEN|LONG NUMBER|PRIVATE KEY|LOCAL PATH)\])|\S)++)";
// A label may also start inside an identifier, after "_", "-" or "."
// ("client_secret", "db.password"), and the identifier may go on after it
// ("aws_secret_access_key"): group 1 is the label with that continuation.
inline const std::string labelledValuePattern
    = R"((?i)(?:\b|(?<=[_.-]))((?:password|passwd|api[_ -]?key|secret|access[_ -]?token)(?:[_.-][A-Z0-9_.-]*)?)\s*[:=]\s*)"
    + std::string(wordPattern);

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};

struct LabelledValue {
    Span whole;
    Span label; // group 1
    bool operator==(const LabelledValue&) const = default;
};

std::vector<Span> emailAddresses(std::string_view text);

// What is left of e-mail addresses in text whose whole addresses (the
// matches of `emailPattern`) are already masked: a local
// part and "@" whatever follows (a cut or partial domain, nothing at all),
// with the domain characters that follow on the same line. An address that a
// line break split ("jane.doe@northwin" / "d-example.com") is taken across
// the break when the next line completes its domain; `address` is then the
// whole address as written without the break, so it can take the same
// pseudonym as its unbroken form. A shell prompt ("user@host:~$") is not
// what is left of an address, and stays. Offsets are bytes of `text`.
struct EmailFragment {
    Span span;
    std::optional<std::string> address;
    bool operator==(const EmailFragment&) const = default;
};
std::vector<EmailFragment> emailFragments(std::string_view text);

// The part of a local part that text recognition cut off with a blank or a
// line break after a ".": for the local part starting at `localBegin`, a run
// of local-part characters ending in "." just before it, with exactly one
// blank between, or a line break (and blanks) between ("mara. lindqvist@",
// "jane." / "doe@"). Starts no earlier than `floor`. `begin` is where the
// run starts, `end` just after its ".".
struct CutLocalPart {
    std::size_t begin = 0;
    std::size_t end = 0;
};
std::optional<CutLocalPart> cutLocalPartBefore(std::string_view text, std::size_t localBegin, std::size_t floor);

// The end of the word that starts at `at`, as `wordPattern` matches it.
std::size_t wordEnd(std::string_view text, std::size_t at);

std::vector<Span> longTokens(std::string_view text);
std::vector<LabelledValue> labelledValues(std::string_view text);

// The password of an address's user information ("scheme://user:password@"):
// the bytes between the first ":" after "//" and the "@".
std::vector<Span> addressPasswords(std::string_view text);
// A PEM private key: from "-----BEGIN … PRIVATE KEY-----" through its
// "-----END … PRIVATE KEY-----" line, or to the end of the text.
std::vector<Span> privateKeyBlocks(std::string_view text);

} // namespace skeinwell::RedactionScan
