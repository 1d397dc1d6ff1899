// The owner's business memory as storage reads it back: whatever decodes
// encodes to the same bytes again, and every rule that runs on a loaded
// memory (recording, notes edits, evidence removal, renames, the context
// blocks) either refuses with a sentence for the owner or returns a memory
// that still encodes the same way.
#include <map>
#include <set>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

BusinessMemory readFuzzedBusinessMemory(const JsonReader& reader) { return BusinessMemory::fromJson(reader); }

void requireStableBusinessMemory(const BusinessMemory& memory)
{
    fuzzing::requireStableEncoding(JsonWriter().write(memory.toJson()), readFuzzedBusinessMemory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedBusinessMemory);

    BusinessMemory memory;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        memory = readFuzzedBusinessMemory(JsonReader(parsed));
    } catch (const DecodingError&) {
        return 0;
    }
    const std::vector<BusinessFact> facts = memory.facts.value_or(std::vector<BusinessFact>());
    std::vector<std::string> tools;
    std::set<std::string> evidence;
    std::map<std::string, std::string> renames;
    for (const BusinessFact& fact : facts) {
        tools.insert(tools.end(), fact.tools.begin(), fact.tools.end());
        evidence.insert(fact.evidenceIDs.begin(), fact.evidenceIDs.end());
        if (fact.workflowID)
            renames.emplace(*fact.workflowID, fact.id);
    }
    const std::string workflowID = facts.empty() ? std::string() : facts.front().workflowID.value_or("");
    const std::optional<std::string> scope = facts.empty() ? std::nullopt : facts.front().accountScope;

    (void)memory.scopedContext(workflowID, tools, scope).requirementsContext();
    fuzzing::require(memory.recognitionContext({}, scope.value_or("")).empty(), "no observations, no tools, no context");
    (void)memory.context(workflowID, tools);
    requireStableBusinessMemory(memory.removingEvidenceIDs(evidence));
    requireStableBusinessMemory(memory.remappingWorkflowIDs(renames));
    try {
        requireStableBusinessMemory(memory.replacingNotes(memory.notes, false, memory.updatedAt));
    } catch (const AnalysisError&) {
    }
    for (const BusinessFact& fact : facts) {
        try {
            requireStableBusinessMemory(memory.recording(fact));
        } catch (const AnalysisError&) {
        }
    }
    return 0;
}
