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

    // The journal file holds two slots at fixed places. Each capture writes
    // the next record, numbered one past the last, in place over the older
    // slot, so a write cut short by a crash or a failure never touches the
    // record written before it. A record is a header, "journal-record ",
    // its number and its text's length (16 lower-case hexadecimal digits
    // each), the SHA-256 of the header before it and of the text, a line
    // end, then the text: `encoded()`.
    static constexpr std::size_t recordHeaderBytes = 114;
    static constexpr std::uint64_t maximumEncodedBytes = 512 * 1024;
    static constexpr std::uint64_t slotBytes = recordHeaderBytes + maximumEncodedBytes;
    // Where record `sequence` goes.
    static std::uint64_t slotOffset(std::uint64_t sequence) { return sequence % 2 * slotBytes; }
    // `encoded` as record `sequence`; at most maximumEncodedBytes of it.
    static std::string record(std::uint64_t sequence, std::string_view encoded);
    // The journal of a file's newest whole record. A record is whole when
    // its header reads, it sits in its own slot and its digest matches; a
    // file with none, longer than two slots or whose newest record does not
    // decode is a DecodingError. A file that opens with "{" is of the
    // earlier form: one journal written whole by an atomic replace.
    static StateJournal fromFile(std::string_view file);
};

} // namespace skeinwell
