#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"

namespace skeinwell::fixtures {

// A confirmed business rule the owner stated about `tools`: owner-confirmed
// as soon as it names a tool.
inline BusinessFact ownerRule(std::string id, std::string key, std::string statement, std::vector<std::string> tools,
    double at = 1000)
{
    return {
        .id = std::move(id),
        .key = std::move(key),
        .kind = BusinessFact::Kind::businessRule,
        .statement = std::move(statement),
        .tools = std::move(tools),
        .source = BusinessFact::Source::ownerConfirmation,
        .sourceReference = "Confirmed in Business knowledge",
        .createdAt = Date{at},
        .lastConfirmedAt = Date{at},
    };
}

// A hint learned from a field label seen on screen.
inline BusinessFact observedHint(std::string id, std::string key, std::string statement, std::vector<std::string> tools,
    std::vector<std::string> evidence, double at = 1000)
{
    return {
        .id = std::move(id),
        .key = std::move(key),
        .kind = BusinessFact::Kind::observationHint,
        .statement = std::move(statement),
        .tools = std::move(tools),
        .source = BusinessFact::Source::observedSchema,
        .sourceReference = "Observed source field label",
        .evidenceIDs = std::move(evidence),
        .createdAt = Date{at},
        .lastConfirmedAt = Date{at},
        .status = BusinessFact::Status::tentative,
    };
}

// The owner's answer to `question` for one workflow.
inline BusinessFact workflowAnswer(std::string id, const std::string& question, std::string answer, std::string workflowID,
    double at = 1000)
{
    return {
        .id = std::move(id),
        .key = BusinessFact::questionKey(question),
        .kind = BusinessFact::Kind::workflowAnswer,
        .statement = std::move(answer),
        .workflowID = std::move(workflowID),
        .source = BusinessFact::Source::workflowAnswer,
        .sourceReference = question,
        .createdAt = Date{at},
        .lastConfirmedAt = Date{at},
    };
}

inline BusinessMemory memoryWithFacts(std::vector<BusinessFact> facts, std::string notes = {})
{
    return {.notes = std::move(notes), .updatedAt = Date{0}, .facts = std::move(facts)};
}

// New fact ids "id-1", "id-2", … in order.
inline BusinessMemory::FactIDSource sequentialFactIDs()
{
    return [next = 0]() mutable { return "id-" + std::to_string(++next); };
}

} // namespace skeinwell::fixtures
