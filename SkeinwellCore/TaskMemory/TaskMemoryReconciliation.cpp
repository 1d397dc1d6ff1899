#include <algorithm>
#include <iterator>

#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"
#include "SkeinwellCore/TaskMemory/TaskMatching.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/TaskVersions.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {

namespace {

// What the first matching rule compares, of one version.
struct SuggestionIdentity {
    std::string key;
    std::set<std::string> rules;

    explicit SuggestionIdentity(const Opportunity& suggestion)
        : key(AutomaticSuggestions::key(suggestion)), rules(TaskMatching::rules(suggestion))
    {
    }
    bool operator==(const SuggestionIdentity&) const = default;
};

// The ids of the field mappings of the snapshot built from the suggestion alone.
std::set<std::string> fieldMappingIDs(const Opportunity& suggestion)
{
    std::set<std::string> ids;
    for (const WorkflowRequirements::FieldMapping& mapping :
        buildWorkflowRequirements(suggestion, "", "").fieldMappings)
        ids.insert(mapping.id);
    return ids;
}

// The ids of both lists that are retained, once each, in ascending order.
std::vector<std::string> retainedUnion(
    const std::vector<std::string>& a, const std::vector<std::string>& b, const ObservationIDViews& retaining)
{
    std::set<std::string> ids;
    for (const std::vector<std::string>* list : {&a, &b})
        std::ranges::copy_if(*list, std::inserter(ids, ids.end()),
            [&retaining](const std::string& id) { return retaining.contains(id); });
    return {ids.begin(), ids.end()};
}

// The retained ids of `existing` in their order, then the ids of `added` not
// yet among them.
std::vector<std::string> appendedEvidence(const std::vector<std::string>& existing,
    const std::vector<std::string>& added, const ObservationIDViews& retaining)
{
    std::vector<std::string> ids;
    std::ranges::copy_if(
        existing, std::back_inserter(ids), [&retaining](const std::string& id) { return retaining.contains(id); });
    std::set<std::string> listed(ids.begin(), ids.end());
    for (const std::string& id : added)
        if (listed.insert(id).second)
            ids.push_back(id);
    return ids;
}

} // namespace

void TaskMemory::seedOnce(const AnalysisResult* previous, Date now)
{
    if (hasSeededHistory)
        return;
    if (previous)
        for (const Opportunity& suggestion : previous->opportunities) {
            const bool known = std::ranges::any_of(
                records, [&suggestion](const Record& record) { return record.id == suggestion.id; });
            if (!known)
                records.push_back({.id = suggestion.id,
                    .current = suggestion,
                    .lastSeen = now,
                    .publicationPending = initialPublicationPending(suggestion)});
        }
    hasSeededHistory = true;
}

void TaskMemory::updateTask(Record& record, Opportunity version, const ObservationIDViews& retaining, Date now)
{
    const Opportunity existing = record.current;
    version.id = record.id;
    version.feedback = existing.feedback;
    const bool newInformation = TaskVersions::hasNewInformation(existing, version);
    if (!version.confirmedSetupRecipe && !newInformation)
        version.confirmedSetupRecipe = existing.confirmedSetupRecipe;
    record.lastSeen = now;

    if (hasCheckedGuide(existing)) {
        // The accepted version keeps its guide; news waits beside it.
        record.current.evidenceIDs = retainedUnion(existing.evidenceIDs, version.evidenceIDs, retaining);
        if (!newInformation)
            return;
        TaskVersions::preserveEstablishedFacts(existing, version);
        const std::optional<Opportunity>& waiting = record.pending;
        if (waiting && sameTask(*waiting, version, nullptr) && !TaskVersions::hasNewInformation(*waiting, version)
            && fieldMappingIDs(*waiting) == fieldMappingIDs(version)) {
            std::vector<std::string> evidence = retainedUnion(waiting->evidenceIDs, version.evidenceIDs, retaining);
            version = *waiting;
            version.evidenceIDs = std::move(evidence);
        }
        record.pending = std::move(version);
        return;
    }
    if (newInformation) {
        TaskVersions::preserveEstablishedFacts(existing, version);
        if (existing.researchedSetup) {
            std::vector<ArchivedRevision> history = record.history.value_or(std::vector<ArchivedRevision>());
            history.push_back(record.archivedCopy());
            record.history = uniqueHistory(std::move(history));
        }
        record.current = std::move(version);
        record.revision = nextRevision(record.revision);
        record.publicationPending = true;
        return;
    }
    record.current.evidenceIDs = appendedEvidence(existing.evidenceIDs, version.evidenceIDs, retaining);
}

AnalysisResult TaskMemory::reconcile(const AnalysisResult& result, const AnalysisResult* previous,
    const ObservationIDViews& retaining, Date now, const UUIDSource& uuid)
{
    prune(now);
    seedOnce(previous, now);
    consolidate(retaining, now);

    // The first rule's identity of each record, recomputed only for records
    // this result changes.
    std::vector<std::optional<SuggestionIdentity>> identities(records.size());
    const auto identityOf = [&](std::size_t index) -> const SuggestionIdentity& {
        if (!identities[index])
            identities[index].emplace(records[index].current);
        return *identities[index];
    };
    for (const Opportunity& suggestion : result.opportunities) {
        Opportunity version = suggestion;
        std::erase_if(version.evidenceIDs, [&retaining](const std::string& id) { return !retaining.contains(id); });
        if (version.evidenceIDs.empty())
            continue;

        const SuggestionIdentity identity(version);
        std::vector<std::size_t> matches;
        for (std::size_t index = 0; index < records.size(); ++index)
            if (identityOf(index) == identity)
                matches.push_back(index);
        if (matches.empty())
            for (std::size_t index = 0; index < records.size(); ++index)
                if (sameTask(records[index].current, version, &retaining))
                    matches.push_back(index);

        if (matches.size() == 1) {
            updateTask(records[matches.front()], std::move(version), retaining, now);
            identities[matches.front()].reset();
            continue;
        }
        version.id = newTaskID(uuid);
        const bool held = initialPublicationPending(version);
        records.push_back(
            {.id = version.id, .current = std::move(version), .lastSeen = now, .publicationPending = held});
        identities.emplace_back();
    }
    trimDrafts();

    AnalysisResult reconciled{.summary = result.summary, .opportunities = {}, .diagnostics = result.diagnostics};
    reconciled.opportunities.reserve(records.size());
    for (const Record& record : records)
        reconciled.opportunities.push_back(record.current);
    return reconciled;
}

} // namespace skeinwell
