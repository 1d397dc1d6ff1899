// The saved state document as storage reads it back at start-up: the
// streamed read gives what a tree of the whole gives (the same state or the
// same failure), whatever decodes encodes to the same bytes again, the
// streamed document equals the tree writer's, and the rules that run on a
// freshly loaded state (reconciling the queue, removing an observation) keep
// both true.
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

constexpr Date fuzzStateReadingTime{800'000'000.5};

SavedState readFuzzedState(const JsonReader& reader) { return SavedState::fromJson(reader, fuzzStateReadingTime); }

void requireStreamEqualsTree(const SavedState& state)
{
    fuzzing::require(state.encoded() == JsonWriter().write(state.toJson()), "streamed bytes equal the tree's");
}

// The state's bytes, or the failure's message.
template <class Read>
std::string outcomeOf(Read&& read)
{
    try {
        return read().encoded();
    } catch (const DecodingError& error) {
        return std::string("failed: ") + error.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedState);

    const std::string byTree = outcomeOf([text] {
        const nlohmann::json parsed = JsonReader::parse(text);
        return readFuzzedState(JsonReader(parsed));
    });
    const std::string streamed
        = outcomeOf([text] { return SavedState::decode(std::string(text), fuzzStateReadingTime); });
    fuzzing::require(streamed == byTree, "the streamed read equals the tree's");

    SavedState state;
    try {
        state = SavedState::decode(std::string(text), fuzzStateReadingTime);
    } catch (const DecodingError&) {
        return 0;
    }
    requireStreamEqualsTree(state);
    try {
        state.reconcilePendingActivities("", fuzzStateReadingTime);
    } catch (const AnalysisError&) {
        // A queue beyond its limits refuses the load; the state is unchanged.
    }
    if (!state.activities.empty())
        state.removeActivity(state.activities.front().id());
    requireStreamEqualsTree(state);
    fuzzing::requireStableEncoding(state.encoded(), readFuzzedState);
    return 0;
}
