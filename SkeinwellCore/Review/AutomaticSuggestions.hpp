#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace skeinwell {

struct AnalysisResult;
struct FieldRelationship;
struct Opportunity;

// When two suggestions from different reviews describe the same automation.
// Task memory reconciles new review results with the tasks it remembers
// through these rules; all pure.
namespace AutomaticSuggestions {

// Ids of suggestions published without an earlier version: this prefix and
// the suggestion's key.
inline constexpr std::string_view idPrefix = "opportunity-";

// A stable identity from what the suggestion proposes (task, outcome, tools
// with their roles, field rules), independent of wording changes in case
// and spacing, of the order of roles and rules, and of the random id:
// lowercase hex SHA-256. Field values keep their case.
std::string key(const Opportunity& suggestion);

// The text by which suggestions compare one field rule: the source field
// and destination field normalised, their values compacted with case kept,
// joined with "|".
std::string fieldRule(const FieldRelationship& relationship);

// True when b was drawn from the same observed work as a even though the
// keys may differ: most of a's grouped fragments and some evidence shared,
// the same tools in the same roles (dialogs aside), and b's field rules all
// among a's. Not symmetric: overlap and rules are measured against a.
bool sameObservedWork(const Opportunity& a, const Opportunity& b);

// Merges a new review result into the previous one. Only suggestions citing
// a retained observation survive; with `append`, earlier suggestions are
// carried over (those with a ready guide always, the others while some of
// their evidence was not reviewed yet), and a new suggestion updates its
// earlier version (same key, or the one guided suggestion of the same
// observed work) in place instead of being added beside it.
AnalysisResult publish(const AnalysisResult& result, const std::optional<AnalysisResult>& previous,
    const std::set<std::string>& retaining, bool append, const std::optional<std::set<std::string>>& reviewedIDs);

} // namespace AutomaticSuggestions

} // namespace skeinwell
