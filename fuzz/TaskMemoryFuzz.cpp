// Task memory as storage reads it back: whatever decodes encodes to the same
// bytes again, and the rules that run on a freshly loaded memory (aliases,
// duplicate-free history, scrubbing deleted observations) neither fail nor
// leave a memory that no longer encodes the same way. The start-up sequence
// (pruning, binding older guides, consolidating, holding changed guides) then
// runs on what was read, as a loaded scope does.
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

constexpr Date fuzzReadingTime{800'000'000.5};

TaskMemory readFuzzedMemory(const JsonReader& reader) { return TaskMemory::fromJson(reader, fuzzReadingTime); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedMemory);

    TaskMemory memory;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        memory = readFuzzedMemory(JsonReader(parsed));
    } catch (const DecodingError&) {
        return 0;
    }
    memory.taskAliases();
    // Delete every observation the first record's suggestion cites.
    std::unordered_set<std::string> deleted;
    for (const TaskMemory::Record& record : memory.records) {
        if (record.history)
            fuzzing::require(TaskMemory::uniqueHistory(*record.history).size() <= record.history->size(),
                "a duplicate-free history is never longer");
        if (deleted.empty())
            deleted.insert(record.current.evidenceIDs.begin(), record.current.evidenceIDs.end());
    }
    removeObservationReferences(memory, deleted);
    fuzzing::requireStableEncoding(JsonWriter().write(memory.toJson()), readFuzzedMemory);

    memory.prune(fuzzReadingTime);
    memory.bindLegacyGuides("notes", "account-scope");
    // Consolidation changes the records' evidence: the views it reads point
    // into a copy of it.
    std::set<std::string> retained;
    for (const TaskMemory::Record& record : memory.records)
        retained.insert(record.current.evidenceIDs.begin(), record.current.evidenceIDs.end());
    memory.consolidate(ObservationIDViews(retained.begin(), retained.end()), fuzzReadingTime);
    std::vector<std::string> ids;
    for (const TaskMemory::Record& record : memory.records)
        ids.push_back(record.id);
    for (const std::string& id : ids)
        memory.holdForChangedRequirements(id);
    fuzzing::requireStableEncoding(JsonWriter().write(memory.toJson()), readFuzzedMemory);
    return 0;
}
