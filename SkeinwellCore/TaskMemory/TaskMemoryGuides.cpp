#include <unordered_map>

#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowTimingRestore.hpp"

namespace skeinwell {

namespace {

// A draft may take a guide only while it was seen within this time.
constexpr double guideDraftMaximumAge = 604'800;

// The first record with `id`; later records with the same id are never used.
template <class Records>
auto* firstTaskRecord(Records& records, std::string_view id)
{
    for (auto& record : records)
        if (record.id == id)
            return &record;
    return static_cast<decltype(&records.front())>(nullptr);
}

// Puts the record as it stands in front of its history.
void archiveInFront(TaskMemory::Record& record)
{
    std::vector<TaskMemory::ArchivedRevision> history;
    history.reserve(record.archived().size() + 1);
    history.push_back(record.archivedCopy());
    if (record.history)
        std::ranges::move(*record.history, std::back_inserter(history));
    record.history = TaskMemory::uniqueHistory(std::move(history));
}

bool carriesBuiltInRecipe(const Opportunity& suggestion)
{
    return !suggestion.asksForClarification() && suggestion.confirmedSetupRecipe == TaskMemory::builtInRecipe;
}

} // namespace

TaskMemory::ArchivedRevision TaskMemory::Record::archivedCopy() const
{
    return {
        .id = id,
        .current = current,
        .pending = pending,
        .lastSeen = lastSeen,
        .revision = revision,
        .publicationPending = publicationPending,
    };
}

const Opportunity* TaskMemory::candidate(std::string_view id) const
{
    const Record* record = firstTaskRecord(records, id);
    if (!record)
        return nullptr;
    return record->pending ? &*record->pending : &record->current;
}

void TaskMemory::setFeedback(std::string_view id, const std::string& value)
{
    Record* record = firstTaskRecord(records, id);
    if (!record)
        return;
    record->current.feedback = value;
    if (record->pending)
        record->pending->feedback = value;
}

void TaskMemory::holdForChangedRequirements(std::string_view id)
{
    Record* record = firstTaskRecord(records, id);
    if (!record || !record->current.researchedSetup)
        return;
    archiveInFront(*record);
    Opportunity next = record->pending ? std::move(*record->pending) : record->current;
    next.id = record->id;
    next.feedback = record->current.feedback;
    next.researchedSetup.reset();
    record->current = std::move(next);
    record->pending.reset();
    record->publicationPending = true;
    record->revision = nextRevision(record->revision);
}

std::optional<Opportunity> TaskMemory::apply(const ResearchedSetup& setup, const Opportunity& opportunity, Date now,
    std::string_view memory, std::string_view accountScope, const BusinessMemory* businessMemory)
{
    Record* record = firstTaskRecord(records, opportunity.id);
    if (!record)
        return std::nullopt;
    if (!isSaved(*record) && record->lastSeen < now - guideDraftMaximumAge)
        return std::nullopt;
    const auto snapshotOf = [&](const Opportunity& suggestion) {
        return buildWorkflowRequirements(suggestion, memory, accountScope, businessMemory);
    };

    // The guide must have been prepared for the version of the task that is
    // waiting for one, and for the requirements it stored.
    const Opportunity& candidate = record->pending ? *record->pending : record->current;
    const WorkflowRequirements candidateRequirements = snapshotOf(candidate);
    const WorkflowRequirements requirements = snapshotOf(opportunity);
    if (fingerprint(candidateRequirements) != fingerprint(requirements))
        return std::nullopt;
    if (!setup.requirements || !setup.requirementsHash || *setup.requirementsHash != fingerprint(*setup.requirements))
        return std::nullopt;
    const std::string semantic = semanticFingerprint(requirements);
    if (semanticFingerprint(*setup.requirements) != semantic)
        return std::nullopt;

    // A published checked guide gives way only to a guide that is ready and
    // may replace it; otherwise the new guide waits beside it.
    const std::optional<ResearchedSetup>& published = record->current.researchedSetup;
    if (hasCheckedGuide(record->current)
        && (!setup.ready() || (published && !GuidePublication::canReplace(*published, setup)))) {
        if (!record->pending)
            record->pending = opportunity;
        record->pending->researchedSetup = setup;
        return record->current;
    }

    const std::unordered_set<std::string> noneRemoved;
    Opportunity accepted = opportunity;
    WorkflowTiming::restoreSavedEstimate(accepted, candidate, noneRemoved);
    WorkflowTiming::restoreSavedEstimate(accepted, record->current, noneRemoved);
    accepted.researchedSetup = setup;
    accepted.feedback = record->current.feedback;
    const bool pendingMatches = record->pending && semanticFingerprint(candidateRequirements) == semantic;

    if (published)
        archiveInFront(*record);
    record->current = accepted;
    if (setup.ready())
        record->publicationPending = !GuidePublication::canPublish(setup);
    if (pendingMatches)
        record->pending.reset();
    record->revision = nextRevision(record->revision);
    record->lastSeen = now;
    return accepted;
}

void TaskMemory::bindLegacyGuides(std::string_view memory, std::string_view accountScope)
{
    for (Record& record : records) {
        std::optional<ResearchedSetup>& guide = record.current.researchedSetup;
        const bool readyGuide = guide && guide->ready();
        if (!record.publicationPending && !readyGuide && !carriesBuiltInRecipe(record.current))
            record.publicationPending = true;
        if (readyGuide && !guide->requirements && !guide->requirementsHash) {
            WorkflowRequirements requirements = buildWorkflowRequirements(record.current, memory, accountScope);
            guide->requirementsHash = fingerprint(requirements);
            guide->requirements = std::move(requirements);
        }
    }
}

AnalysisResult TaskMemory::publishedResult(const AnalysisResult& result) const
{
    std::unordered_map<std::string_view, const Record*> recordOfTask;
    for (const Record& record : records)
        recordOfTask.try_emplace(record.id, &record);
    AnalysisResult published;
    published.summary = result.summary;
    published.diagnostics = result.diagnostics;
    for (const Opportunity& suggestion : result.opportunities) {
        const auto found = recordOfTask.find(suggestion.id);
        if (found != recordOfTask.end() && !found->second->isPublicationPending() && hasCheckedGuide(suggestion))
            published.opportunities.push_back(suggestion);
    }
    return published;
}

} // namespace skeinwell
