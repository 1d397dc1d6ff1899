#pragma once

#include <string_view>
#include <vector>

#include "SkeinwellCore/Privacy/RedactionScan.hpp"

// Scanners for secrets and addresses as text recognition reads them off a
// screen: broken by a blank, a stray glyph or a line break, or behind a
// label the fixed label words do not know. All take valid UTF-8, find
// leftmost, non-overlapping spans in order, and cost time linear in the
// text's length; offsets are bytes.
namespace skeinwell::RedactionScan {

// A key or token by its known prefix ("sk-", "sk_", "pk-", "pk_", "ghp_",
// "gho_", "github_pat_", "glpat-", "xoxb-", "xoxp-", "shpat_", in any case)
// and its value: the key characters after the prefix, running on over
// single blanks to pieces that look like parts of a key (`isKeyPiece`) and
// over line breaks to a next line that starts with a key continuation
// (`isContinuationLine`). It is a key when the value holds 16 or more key
// characters, or 8 or more with letters and digits among them ("sk-learn",
// "pk_id" and "SK-2024-0118" stay). The prefix starts a word, or has one
// stray glyph glued before it ("Ssk-proj-…", where recognition read the
// opening quote as "S"); the glyph is part of the span, and the value must
// then hold letters and digits.
std::vector<Span> prefixedKeys(std::string_view text);

// An environment-style label ("GH_TOKEN", "stripe_secret", "AWS_KEY",
// "DB_PASSWORD", "GITHUB_PAT": a name, "_" and one of token, secret, key,
// password or pat, in any case), optionally closed by a quote, then blanks,
// "=" or ":" (not "==" or "::") and blanks, and its value: inside quotes up
// to the closing quote or the line's end, otherwise up to the line's end, a
// quote or a table cell's " |", blanks inside included; a value that is a
// program's constant ("primary_key=True") is none. `kept` is what stays
// of the text before the mask: the label alone, or, when a quote closes the
// label or opens the value, the label with everything up to the value as
// written, so the quotes stay balanced.
struct EnvironmentValue {
    Span whole;
    Span kept;
    bool quoted = false;
    bool operator==(const EnvironmentValue&) const = default;
};
std::vector<EnvironmentValue> environmentValues(std::string_view text);

// What joins a mask that an earlier rule left ("[KEY]", "[LONG TOKEN]",
// "[TOKEN]", "[REDACTED]", "[EMAIL]", "[EMAIL:…]", "[PRIVATE KEY]",
// "[LONG NUMBER]"): over one blank, a piece that looks like part of a key;
// "@" and a host, what is left of an address typed twice (not after
// "[REDACTED]", which stands for the password before an address's host);
// and after a key, token or labelled value, a key continuation on the next
// line. Each span runs from the mask's end to the end of what joins it.
std::vector<Span> maskContinuations(std::string_view text);

// Whole addresses whose local part recognition cut after a "." with one
// blank or a line break ("mara. lindqvist@example.com"): the span from the
// cut piece to the address's end, and the address as written without the cut.
std::vector<EmailFragment> addressesCutAfterADot(std::string_view text);

// A run of key characters that no ordinary word looks like: four or more,
// with letters and digits taking turns at least twice ("a0d7e513c") or with
// a digit and letters of both cases ("KBi1"); "10am", "v2", "x86_64" and
// "iphone15" are not.
bool isKeyPiece(std::string_view run);

} // namespace skeinwell::RedactionScan
