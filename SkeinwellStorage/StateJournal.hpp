#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// Which state document a journal was written for: its length and the
// SHA-256 of its bytes, so that a journal is never applied to a document
// written after it (it was folded in) or restored from elsewhere.
struct StateDocumentIdentity {
    std::uint64_t bytes = 0;
    std::string sha256; // lower-case hexadecimal

    static StateDocumentIdentity of(std::string_view document);
    bool operator==(const StateDocumentIdentity&) const = default;
};

// The captures merged into the newest observations since the state document
// was last written whole: each replaced entry in its stored form and each
// property's new value, and the document they apply to. Replaced whole at
// each such capture, so it stays as small as what changed since the
// document was written.
struct StateJournal {
    StateDocumentIdentity base;
    SavedState::InPlaceChanges changes;

    // Sorted keys, each entry's record as its stored bytes.
    std::string encoded() const;
    // Strict: exactly these keys, a base of a length and 64 lower-case
    // hexadecimal digits, entries naming one of the three lists, an index
    // and a readable observation, properties as JSON values. Anything else
    // is a DecodingError.
    static StateJournal decode(std::string_view text);
};

} // namespace skeinwell
