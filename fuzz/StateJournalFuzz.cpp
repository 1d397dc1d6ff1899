// The capture journal beside the state document, as a load reads it:
// whatever decodes encodes to bytes that decode to the same journal, and
// applying it to a small state either fits or fails with a DecodingError,
// never anything else and never leaving the state half changed.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    StateJournal journal;
    try {
        journal = StateJournal::decode(text);
    } catch (const DecodingError&) {
        return 0;
    }
    const std::string encoded = journal.encoded();
    fuzzing::require(StateJournal::decode(encoded).encoded() == encoded, "a decoded journal encodes stably");

    SavedState state = journalBase();
    const std::string before = state.encoded();
    try {
        state.applyInPlaceChanges(journal.changes, fuzzJournalReadingTime);
    } catch (const DecodingError&) {
        fuzzing::require(state.encoded() == before, "a journal that does not fit changes nothing");
    }
    return 0;
}
