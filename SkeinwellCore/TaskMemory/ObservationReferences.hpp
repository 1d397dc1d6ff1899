#pragma once

#include <string>
#include <unordered_set>

namespace skeinwell {

struct Opportunity;
struct TaskMemory;

// Scrubbing of deleted observations: afterwards nothing in a suggestion or in
// task memory cites an observation id from `ids`. Lists keep the order of
// what remains; no list, step, relationship, result, input or role is
// removed, and lists that were absent stay absent. An empty set changes
// nothing.

// Removes `ids` from the suggestion's evidence, its hypothesis steps and its
// workflow group. A tool role that loses change evidence and keeps fewer
// than two such ids no longer counts as an observed change. Episodes
// touching a removed observation go, and so does a manual-time estimate
// citing one: an estimate is never trimmed. Everything else stays, even a
// suggestion left without evidence.
void removeObservationReferences(Opportunity& suggestion, const std::unordered_set<std::string>& ids);

// The same for every accepted and held-back suggestion of every record and
// of every archived revision. Records and revisions themselves are kept.
void removeObservationReferences(TaskMemory& memory, const std::unordered_set<std::string>& ids);

} // namespace skeinwell
