#pragma once

#include <set>
#include <string>

namespace skeinwell {

struct Opportunity;
struct WorkflowRequirements;

// What a new version of a remembered task adds, and which facts of the
// remembered version it keeps when it replaces it. Internal to task memory:
// reconciliation and consolidation apply these between versions of one task.
// The requirements snapshots they read are built from the suggestion alone
// (no notes, no account scope, no business knowledge).
namespace TaskVersions {

// One signature per required result of the snapshot built from `suggestion`
// (kind, destination tool key, field, value, requirement for results that
// are not a tag or field, and the sorted source inputs, joined with "|"),
// and "unresolved:" with each unresolved result of the group.
std::set<std::string> results(const Opportunity& suggestion);
// The same with the snapshot already built from `suggestion`.
std::set<std::string> results(const Opportunity& suggestion, const WorkflowRequirements& snapshot);

// Whether `candidate` says something `existing` does not: a rule, result,
// visible field or field mapping it lacks, required results where it had
// none, a settled question, or an outcome that is not a rewording. Dropping
// items is not new information. Not symmetric.
bool hasNewInformation(const Opportunity& existing, const Opportunity& candidate);

// Carries the established facts of `existing` into `candidate`: the task's
// name, an outcome that only changed its wording, the field mappings the
// candidate neither repeats nor contradicts (and whose value its required
// results still set), and the required results when the candidate has none.
void preserveEstablishedFacts(const Opportunity& existing, Opportunity& candidate);

} // namespace TaskVersions

} // namespace skeinwell
