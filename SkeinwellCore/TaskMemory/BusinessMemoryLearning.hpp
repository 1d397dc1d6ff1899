#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/ActivityView.hpp"

// The two ways business knowledge grows out of a workflow: the owner's answer
// to a setup question, and the field labels a review's source tools showed on
// screen. Both read a suggestion and its requirements, which the memory's own
// header must not know about, so they live here as free functions. Like every
// memory operation, each returns a new memory and leaves the given one as it
// was.
namespace skeinwell {

struct AnalysisResult;
struct Opportunity;

// The owner's `answer` to `question` for the workflow of `item`, written into
// the notes and kept as a confirmed answer fact (stamped `now`), plus one
// confirmed input-binding fact for each destination field whose source field
// the answer plainly names. The answer is read against the requirements
// derived from the notes as they were before it, with fixed text rules: a
// hedged answer, one that defers to a calculation, or one that names no
// source tool or two different ones binds nothing. Earlier binding facts of
// the same question that the answer no longer states are superseded by the
// new answer fact (or by "owner-answer-changed" when there is none).
// Throws the memory's AnalysisError sentences; after an error nothing of the
// call survives.
BusinessMemory answering(const BusinessMemory& memory, std::string_view question, std::string_view answer,
    const Opportunity& item, const std::string& accountScope, Date now,
    const BusinessMemory::FactIDSource& newFactID = {});

// Tentative hints "<tool> has a field labelled “<label>”." for the source
// fields of the result's workflows whose labels the cited observations show
// (as a "Label:" line of the screen text, or as the label of an editable
// control), at most 16 per call, each handed to the memory's recording rules.
// Unchanged memory for an empty `accountScope`. Never throws: a hint the
// memory refuses is dropped.
BusinessMemory learningSchemaHints(const BusinessMemory& memory, const AnalysisResult& result, ActivityView entries,
    const std::string& accountScope, const BusinessMemory::FactIDSource& newFactID = {});

} // namespace skeinwell
