// The capture journal file beside the state document, as a load reads it:
// the input as the whole file (its records and the steps of growth after
// them), as the second slot behind a whole first record, and as one step's
// text. Whatever reads encodes to bytes that read again, alone or as a
// record, to the same journal; applying it to a small state either fits or
// fails with a DecodingError, never anything else and never leaving the
// state half changed.
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "SkeinwellStorage/StateJournal.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

constexpr Date fuzzJournalReadingTime{800'000'000.5};

// A document with an entry in each list for the journal to replace.
SavedState journalBase()
{
    Activity entry;
    entry.id = "a";
    entry.timestamp = Date{799'999'000};
    entry.lastSeen = Date{799'999'100};
    entry.app = "Firefox";
    entry.text = "Order 1042 is waiting for review";
    SavedState state;
    state.activities.emplace_back(entry);
    state.pendingActivities = SavedState::Observations{SharedActivity(entry)};
    state.reviewedActivities = SavedState::Observations{};
    return state;
}

// A whole first slot, so that the input is read as the second one.
const std::string& journalFirstSlot()
{
    static const std::string slot = [] {
        std::string bytes = StateJournal::record(0, StateJournal{{12, std::string(64, 'a')}, std::nullopt, {}, {}}.encoded());
        bytes.resize(StateJournal::slotBytes, ' ');
        return bytes;
    }();
    return slot;
}

void requireJournalReadsStably(const StateJournal& journal)
{
    const std::string encoded = journal.encoded();
    fuzzing::require(StateJournal::decode(encoded).encoded() == encoded, "a decoded journal encodes stably");
    // A record that names steps of growth reads only with its steps behind it.
    if (encoded.size() <= StateJournal::maximumEncodedBytes && !journal.growth)
        fuzzing::require(StateJournal::fromFile(StateJournal::record(0, encoded)).encoded() == encoded,
            "a journal reads back from its record");
}

// Applies `journal` to the small state: it fits, or fails with a
// DecodingError and changes nothing.
void requireJournalAppliesWhollyOrNotAtAll(const StateJournal& journal)
{
    SavedState state = journalBase();
    const std::string before = state.encoded();
    try {
        journal.applyTo(state, fuzzJournalReadingTime);
    } catch (const DecodingError&) {
        fuzzing::require(state.encoded() == before, "a journal that does not fit changes nothing");
    }
}

// The input as the text of one step of growth, as a file's steps hold it.
void readAsStep(std::string_view text)
{
    StateJournal grown;
    try {
        grown.steps.push_back(StateJournal::Step::decode(text));
    } catch (const DecodingError&) {
        return;
    }
    const std::string encoded = grown.steps.front().encoded();
    fuzzing::require(StateJournal::Step::decode(encoded).encoded() == encoded, "a decoded step encodes stably");
    requireJournalAppliesWhollyOrNotAtAll(grown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    readAsStep(text);
    try {
        requireJournalReadsStably(StateJournal::fromFile(journalFirstSlot() + std::string(text)));
    } catch (const DecodingError&) {
    }
    StateJournal journal;
    try {
        journal = StateJournal::fromFile(text);
    } catch (const DecodingError&) {
        return 0;
    }
    requireJournalReadsStably(journal);
    requireJournalAppliesWhollyOrNotAtAll(journal);
    return 0;
}
