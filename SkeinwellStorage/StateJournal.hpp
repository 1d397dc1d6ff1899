#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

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

// What the journal's records name of the steps written after the two
// slots: how many bytes they take, and the digest that chains the last one
// to every step before it.
struct JournalGrowth {
    std::uint64_t bytes = 0;
    std::string sha256; // lower-case hexadecimal

    bool operator==(const JournalGrowth&) const = default;
};

// The captures since the state document was last written whole, and the
// document they apply to. A capture that merges into the newest observation
// changes entries in place and a few properties: those go into a record,
// replaced whole at each capture, so it stays as small as what changed. A
// capture of a new observation grows the lists: that growth, with every
// entry replaced before it, goes into a step appended after the records,
// which later records name, so each new observation writes what it adds and
// not what came before it.
struct StateJournal {
    // A list growth and the entries replaced with it, and the ids queued for
    // automatic review after the document's (or the step before's).
    struct Step {
        SavedState::EntryChanges lists;
        std::vector<std::string> queuedIDs;

        // Sorted keys, each entry's record as its stored bytes.
        std::string encoded() const;
        // Strict, as StateJournal::decode.
        static Step decode(std::string_view text);
    };

    StateDocumentIdentity base;
    // None in a record that names no steps (and in the earlier forms).
    std::optional<JournalGrowth> growth;
    // Applied in order before `changes`; filled by fromFile.
    std::vector<Step> steps;
    SavedState::InPlaceChanges changes;

    // The record's text: sorted keys, each entry's record as its stored
    // bytes; the steps are not in it, only `growth`.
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

    // Steps follow each other from here on, each appended past the end of
    // the steps the newest record names, so writing one never touches what
    // that record needs. A step is a header, "journal-step ", its text's
    // length (16 lower-case hexadecimal digits), a space, the SHA-256 of the
    // step before's digest (none for the first), the header before it and
    // the text, a line end, then the text: `Step::encoded()`.
    static constexpr std::uint64_t growthOffset = 2 * slotBytes;
    static constexpr std::size_t stepHeaderBytes = 95;
    // `text` as the step after the one whose digest is `previous` (empty
    // for the first); `digest` is set to this step's.
    static std::string step(std::string_view previous, std::string_view text, std::string& digest);

    // The journal of a file's newest whole record, with the steps it names.
    // A record is whole when its header reads, it sits in its own slot, its
    // digest matches, and the steps it names are there, each matching its
    // digest; a file with none, or whose newest whole record or steps do not
    // decode, is a DecodingError. A file that opens with "{" is of the
    // earliest form: one journal written whole by an atomic replace.
    static StateJournal fromFile(std::string_view file);
    // Whether no record was ever written into the file: it is empty, or
    // its slots hold nothing but the zero bytes before a first step.
    static bool holdsNoRecord(std::string_view file);

    // Applies the steps in order, then the changes, to `state`, or throws
    // DecodingError and leaves it as it was: a step that does not fit the
    // lists as the steps before left them, an id queued twice, an
    // observation appended to a list that holds its id already.
    void applyTo(SavedState& state, Date now) const;
};

} // namespace skeinwell
