#include <algorithm>
#include <iterator>

#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/TaskMemory/TaskMatching.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/TaskVersions.hpp"

namespace skeinwell {

namespace {

// A record with what the preference order asks of its guide, worked out once
// for the whole ordering: checking a guide is costly and the order compares
// every record with many others.
struct RankedRecord {
    TaskMemory::Record* record = nullptr;
    bool checkedGuide = false;
    std::optional<GuidePublication::ReplacementProfile> readyGuide;

    explicit RankedRecord(TaskMemory::Record& ranked)
        : record(&ranked), checkedGuide(TaskMemory::hasCheckedGuide(ranked.current))
    {
        const std::optional<ResearchedSetup>& guide = ranked.current.researchedSetup;
        if (guide && guide->ready())
            readyGuide = GuidePublication::replacementProfile(*guide);
    }
};

// Whether `a` is preferred to `b` as the survivor of a merge: a checked
// guide, then the guide that may replace the other's, then a record not held
// back from publication, then the one seen first, then the smaller id. Each
// rule decides only where the two differ. Rule two is decided pair by pair,
// so the order can run in a cycle.
bool preferredTaskRecord(const RankedRecord& a, const RankedRecord& b)
{
    if (a.checkedGuide != b.checkedGuide)
        return a.checkedGuide;
    if (a.readyGuide && b.readyGuide) {
        const bool aReplacesB = GuidePublication::canReplace(*b.readyGuide, *a.readyGuide);
        const bool bReplacesA = GuidePublication::canReplace(*a.readyGuide, *b.readyGuide);
        if (aReplacesB != bReplacesA)
            return aReplacesB;
    }
    const bool aHeld = a.record->isPublicationPending();
    const bool bHeld = b.record->isPublicationPending();
    if (aHeld != bHeld)
        return bHeld;
    if (a.record->lastSeen != b.record->lastSeen)
        return a.record->lastSeen < b.record->lastSeen;
    return a.record->id < b.record->id;
}

// Most preferred first. A standard sort needs a strict weak order, which the
// preference is not; this insertion is defined for any predicate: each record,
// in memory order, goes just before the first placed record it is preferred
// to, else at the end. For a proper order it is the stable sort.
std::vector<RankedRecord> rankedTaskRecords(std::vector<TaskMemory::Record>& records)
{
    std::vector<RankedRecord> ranked;
    ranked.reserve(records.size());
    for (TaskMemory::Record& record : records) {
        RankedRecord next(record);
        const auto before = std::ranges::find_if(
            ranked, [&next](const RankedRecord& placed) { return preferredTaskRecord(next, placed); });
        ranked.insert(before, std::move(next));
    }
    return ranked;
}

// Records that describe one task, the survivor first.
using TaskGroup = std::vector<TaskMemory::Record*>;

std::vector<TaskGroup> groupedTaskRecords(const std::vector<RankedRecord>& ranked, const ObservationIDViews& retaining)
{
    std::vector<TaskGroup> groups;
    for (const RankedRecord& entry : ranked) {
        const Opportunity& version = entry.record->current;
        const auto joins = [&](const TaskGroup& group) {
            return TaskMemory::sameTask(group.front()->current, version, &retaining)
                && std::ranges::all_of(group, [&](const TaskMemory::Record* member) {
                       return TaskMatching::compatibleRules(member->current, version);
                   });
        };
        const auto found = std::ranges::find_if(groups, joins);
        if (found != groups.end())
            found->push_back(entry.record);
        else
            groups.push_back({entry.record});
    }
    return groups;
}

// The feedback of the member seen last among those that gave any; on equal
// times the earlier member. None when no member gave feedback.
const std::string* latestGivenFeedback(const TaskGroup& group)
{
    const TaskMemory::Record* latest = nullptr;
    for (const TaskMemory::Record* member : group) {
        const std::string& feedback = member->current.feedback;
        if (feedback.empty() || feedback == "unreviewed")
            continue;
        if (!latest || member->lastSeen > latest->lastSeen)
            latest = member;
    }
    return latest ? &latest->current.feedback : nullptr;
}

// Merges every other member of the group into its first.
void mergeTaskGroup(const TaskGroup& group, const ObservationIDViews& retaining)
{
    TaskMemory::Record& survivor = *group.front();
    std::vector<TaskMemory::ArchivedRevision> history
        = survivor.history.value_or(std::vector<TaskMemory::ArchivedRevision>());
    std::set<std::string> evidence(survivor.current.evidenceIDs.begin(), survivor.current.evidenceIDs.end());
    Date lastSeen = survivor.lastSeen;
    std::int64_t revision = survivor.revision;
    for (auto member = std::next(group.begin()); member != group.end(); ++member) {
        const TaskMemory::Record& merged = **member;
        history.push_back(merged.archivedCopy());
        const std::span<const TaskMemory::ArchivedRevision> own = merged.archived();
        history.insert(history.end(), own.begin(), own.end());
        evidence.insert(merged.current.evidenceIDs.begin(), merged.current.evidenceIDs.end());
        if (merged.pending)
            evidence.insert(merged.pending->evidenceIDs.begin(), merged.pending->evidenceIDs.end());
        if (!survivor.pending) {
            Opportunity next = merged.pending ? *merged.pending : merged.current;
            if (TaskVersions::hasNewInformation(survivor.current, next)) {
                TaskVersions::preserveEstablishedFacts(survivor.current, next);
                next.id = survivor.id;
                next.researchedSetup.reset();
                survivor.pending = std::move(next);
            }
        }
        lastSeen = std::max(lastSeen, merged.lastSeen);
        revision = std::max(revision, merged.revision);
    }
    survivor.current.evidenceIDs.clear();
    std::ranges::copy_if(evidence, std::back_inserter(survivor.current.evidenceIDs),
        [&retaining](const std::string& id) { return retaining.contains(id); });
    if (const std::string* feedback = latestGivenFeedback(group))
        survivor.current.feedback = *feedback;
    if (survivor.pending)
        survivor.pending->feedback = survivor.current.feedback;
    survivor.lastSeen = lastSeen;
    survivor.revision = TaskMemory::nextRevision(revision);
    survivor.history = TaskMemory::uniqueHistory(std::move(history));
}

} // namespace

std::map<std::string, std::string> TaskMemory::consolidate(const ObservationIDViews& retaining, Date now)
{
    prune(now);
    if (records.size() < 2)
        return taskAliases();
    const std::vector<TaskGroup> groups = groupedTaskRecords(rankedTaskRecords(records), retaining);
    std::vector<Record> survivors;
    survivors.reserve(groups.size());
    for (const TaskGroup& group : groups) {
        if (group.size() > 1)
            mergeTaskGroup(group, retaining);
        survivors.push_back(std::move(*group.front()));
    }
    records = std::move(survivors);
    return taskAliases();
}

} // namespace skeinwell
