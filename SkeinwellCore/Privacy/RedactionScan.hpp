#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Linear-time scanners for the redaction rules whose regular expressions
// backtrack badly on long runs (a base64 blob, a minified file, a long dotted
// host name). Each finds exactly the matches of its pattern, below, as a
// regular-expression search finds them: leftmost, non-overlapping, in order.
// All take valid UTF-8; offsets are bytes.
namespace skeinwell::RedactionScan {

inline constexpr std::string_view emailPattern = R"((?i)[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})";
inline constexpr std::string_view longTokenPattern =
    R"(\b(?=[A-Za-z0-9_-]{32,}\b)(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{32,}\b)";
// A label may also start inside an identifier, after "_", "-" or "."
// ("client_secret", "db.password"), and the identifier may go on after it
// ("aws_secret_access_key"): group 1 is the label with that continuation.
inline constexpr std::string_view labelledValuePattern =
    R"((?i)(?:\b|(?<=[_.-]))((?:password|passwd|api[_ -]?key|secret|access[_ -]?token)(?:[_.-][A-Z0-9_.-]*)?)\s*[:=]\s*\S+)";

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
std::vector<Span> longTokens(std::string_view text);
std::vector<LabelledValue> labelledValues(std::string_view text);

// The password of an address's user information ("scheme://user:password@"):
// the bytes between the first ":" after "//" and the "@".
std::vector<Span> addressPasswords(std::string_view text);
// A PEM private key: from "-----BEGIN … PRIVATE KEY-----" through its
// "-----END … PRIVATE KEY-----" line, or to the end of the text.
std::vector<Span> privateKeyBlocks(std::string_view text);

} // namespace skeinwell::RedactionScan
