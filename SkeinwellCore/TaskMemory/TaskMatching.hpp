#pragma once

#include <set>
#include <string>
#include <string_view>

#include "SkeinwellCore/Observation/SharedActivity.hpp"

namespace skeinwell {

struct FieldRelationship;
struct Opportunity;

// How task memory recognises one task in the different words of each review:
// text compared with white-space runs collapsed, as word sets or through the
// tool key, against fixed thresholds; never by fuzzy distance. Texts are
// compared canonically composed: a review may spell an accent precomposed
// once and decomposed the next time, and that is not a different task. Internal to
// task memory (its public face is `TaskMemory::sameTask`); reconciliation and
// consolidation reach the rules here. All pure.
//
// A suggestion without a workflow group has no rules, roles, task or outcome
// for these rules.
namespace TaskMatching {

// Words too common to say anything about a task; removed by `words`.
inline constexpr std::string_view commonWords[] = {"you", "your", "the", "a", "an", "and", "to", "from", "in", "for",
    "with", "of", "using", "use", "manual", "manually", "workflow", "work", "task", "details", "information"};

// Words every review uses about any task; removed by `terms`.
inline constexpr std::string_view genericTerms[]
    = {"prepare", "prepared", "ready", "intended", "source", "destination", "output", "observed", "relevant", "tool",
        "tools", "existing", "field", "fields", "app", "apps", "editable", "new", "saved", "retain", "keep", "screen",
        "screens", "named", "content", "accurate", "correctly", "correct", "final", "visible"};

// `WorkflowRequirements::normalized` and `compact`, canonically composed: the
// forms in which these rules compare field names and values.
std::string composedNormalized(std::string_view text);
std::string composedCompact(std::string_view text);

// The lower-cased runs of letters and numbers of at least three characters
// that are not common words.
std::set<std::string> words(std::string_view text);

// `words` without the generic terms, a final plural "s" taken off a term of
// more than three characters ("invoices" is "invoice"; "address" and "bus"
// keep theirs).
std::set<std::string> terms(std::string_view text);

// The field rule text of one relationship, composed.
std::string rule(const FieldRelationship& relationship);
// The field rule texts of the suggestion's relationships.
std::set<std::string> rules(const Opportunity& suggestion);

// "tool key:role" of each tool role, the role lower-cased, leaving out roles
// that only gave context and file dialogs captured in place of a tool.
std::set<std::string> roles(const Opportunity& suggestion);

// False when a rule that b adds maps a source field and value of a to
// another destination field or value. Not symmetric.
bool compatibleRules(const Opportunity& a, const Opportunity& b);
bool compatibleRules(const std::set<std::string>& rulesA, const std::set<std::string>& rulesB);

// Equal once normalised, or sharing at least two words and 55 % of the
// larger word set. Two empty texts are not similar.
bool similar(std::string_view x, std::string_view y);

// The identity test of tasks when neither the same work nor the same roles
// with similar texts decide: the same destination tools, shared evidence,
// and enough shared terms in task, outcome and destination fields once the
// tool names are set aside. `retaining`, when given, limits the evidence
// that counts. Not symmetric.
bool sameObservedTask(const Opportunity& a, const Opportunity& b, const ObservationIDViews* retaining);

} // namespace TaskMatching

} // namespace skeinwell
