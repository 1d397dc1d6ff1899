// The observation record as storage and review batches read it back, alone
// or as a list: whatever decodes encodes to the same bytes again, its
// controls and interactions included, and the history rules that run on a
// loaded list keep every entry encodable.
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

Activity readFuzzedObservation(const JsonReader& reader) { return Activity::fromJson(reader); }

std::vector<Activity> readFuzzedObservations(const nlohmann::json& list)
{
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < list.size(); ++i)
        entries.push_back(Activity::fromJson(JsonReader(list[i], "[" + std::to_string(i) + "]")));
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedObservation);

    std::vector<Activity> entries;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        if (!parsed.is_array())
            return 0;
        entries = readFuzzedObservations(parsed);
    } catch (const DecodingError&) {
        return 0;
    }
    std::vector<Activity> history;
    for (Activity& entry : entries) {
        fuzzing::requireStableEncoding(JsonWriter().write(entry.toJson()), readFuzzedObservation);
        ActivityHistory::append(std::move(entry), history);
    }
    for (const Activity& kept : history)
        fuzzing::requireStableEncoding(JsonWriter().write(kept.toJson()), readFuzzedObservation);
    return 0;
}
