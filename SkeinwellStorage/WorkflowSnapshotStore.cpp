#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

// 1 January 1970 00:00 UTC, where a copied suggestion has no review time.
constexpr Date workflowCopyEpoch{-978'307'200};

[[noreturn]] void failWorkflowVerification(const fs::path& file)
{
    throw storedFileFailure(WorkflowSnapshotStore::verificationFailure, file.filename().string());
}

// ASCII hexadecimal digits of either case, whatever the locale.
bool isHexDigitRun(std::string_view text)
{
    return std::ranges::all_of(
        text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// The canonical 8-4-4-4-12 form, hexadecimal digits of either case.
bool isUUIDText(std::string_view text)
{
    constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        if (text.size() < groups[i] || !isHexDigitRun(text.substr(0, groups[i])))
            return false;
        text.remove_prefix(groups[i]);
        if (i + 1 < std::size(groups)) {
            if (text.empty() || text.front() != '-')
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

std::unordered_set<std::string> removedWorkflowIDs(const SavedState& state)
{
    if (!state.removedWorkflowObservationIDs)
        return {};
    return {state.removedWorkflowObservationIDs->begin(), state.removedWorkflowObservationIDs->end()};
}

} // namespace

// ---- SavedWorkflowSnapshot ---------------------------------------------------

SavedWorkflowSnapshot::SavedWorkflowSnapshot(const SavedState& state, const std::string& owner)
    : scopeIdentity(owner), lastAnalyzed(state.lastAnalyzed), analysisVersion(state.analysisVersion)
{
    SavedState refreshed = state;
    refreshed.refreshWorkflowTiming(false);
    taskMemory.hasSeededHistory = true;
    std::set<std::string, std::less<>> taken;
    if (refreshed.taskMemory) {
        for (const TaskMemory::Record& record : refreshed.taskMemory->records) {
            if (!TaskMemory::isSaved(record) || taken.contains(record.id))
                continue;
            TaskMemory::Record copy = record;
            copy.pending.reset();
            if (copy.history) {
                std::erase_if(*copy.history, [](const TaskMemory::ArchivedRevision& revision) {
                    return !TaskMemory::hasCheckedGuide(revision.current);
                });
                for (TaskMemory::ArchivedRevision& revision : *copy.history)
                    revision.pending.reset();
            }
            taken.insert(copy.id);
            taskMemory.records.push_back(std::move(copy));
        }
    }
    if (refreshed.result) {
        for (const Opportunity& suggestion : refreshed.result->opportunities) {
            if (!TaskMemory::hasCheckedGuide(suggestion) || taken.contains(suggestion.id))
                continue;
            TaskMemory::Record record;
            record.id = suggestion.id;
            record.current = suggestion;
            record.lastSeen = refreshed.lastAnalyzed.value_or(workflowCopyEpoch);
            record.revision = 1;
            record.publicationPending = false;
            taken.insert(record.id);
            taskMemory.records.push_back(std::move(record));
        }
    }
    std::ranges::stable_sort(taskMemory.records, {}, &TaskMemory::Record::id);
}

void SavedWorkflowSnapshot::merging(SavedState& state, Date now) const
{
    if (taskMemory.records.empty())
        return;
    TaskMemory memory = state.taskMemory.value_or(TaskMemory{});
    std::set<std::string, std::less<>> held;
    for (const TaskMemory::Record& record : memory.records)
        held.insert(record.id);
    // A memory that never took in the last result does so first, as
    // reconciliation would have.
    if (!memory.hasSeededHistory) {
        if (state.result) {
            for (const Opportunity& suggestion : state.result->opportunities) {
                if (!held.insert(suggestion.id).second)
                    continue;
                TaskMemory::Record record;
                record.id = suggestion.id;
                record.current = suggestion;
                record.lastSeen = state.lastAnalyzed.value_or(now);
                record.revision = 1;
                record.publicationPending = !TaskMemory::hasCheckedGuide(suggestion);
                memory.records.push_back(std::move(record));
            }
        }
        memory.hasSeededHistory = true;
    }
    for (const TaskMemory::Record& record : taskMemory.records) {
        if (held.insert(record.id).second)
            memory.records.push_back(record);
    }
    memory.prune(now);

    AnalysisResult result
        = state.result.value_or(AnalysisResult{.summary = std::string(mergedResultSummary), .opportunities = {}});
    std::set<std::string, std::less<>> shown;
    for (const Opportunity& suggestion : result.opportunities)
        shown.insert(suggestion.id);
    for (const TaskMemory::Record& record : memory.records) {
        if (TaskMemory::isSaved(record) && shown.insert(record.id).second)
            result.opportunities.push_back(record.current);
    }
    state.taskMemory = std::move(memory);
    state.result = std::move(result);
    if (!state.lastAnalyzed)
        state.lastAnalyzed = lastAnalyzed;
    if (!state.analysisVersion)
        state.analysisVersion = analysisVersion;
}

nlohmann::json SavedWorkflowSnapshot::toJson() const
{
    nlohmann::json json = {{"scopeIdentity", scopeIdentity}, {"taskMemory", taskMemory.toJson()}};
    setIfPresent(json, "lastAnalyzed", lastAnalyzed);
    setIfPresent(json, "analysisVersion", analysisVersion);
    return json;
}

SavedWorkflowSnapshot SavedWorkflowSnapshot::fromJson(const JsonReader& reader, Date now)
{
    SavedWorkflowSnapshot snapshot;
    snapshot.scopeIdentity = reader.string("scopeIdentity");
    snapshot.taskMemory = TaskMemory::fromJson(reader.object("taskMemory"), now);
    snapshot.lastAnalyzed = reader.optionalDate("lastAnalyzed");
    snapshot.analysisVersion = reader.optionalInteger("analysisVersion");
    return snapshot;
}

// ---- WorkflowSnapshotStore ---------------------------------------------------

WorkflowSnapshotStore::WorkflowSnapshotStore(fs::path directory, std::string owner, std::uint64_t maximumBytes,
    const LocalFiles& files, const Clock& clock, std::optional<std::string> adopted)
    : m_directory(std::move(directory)),
      m_owner(std::move(owner)),
      m_adopted(std::move(adopted)),
      m_maximumBytes(maximumBytes),
      m_files(files),
      m_clock(clock)
{
}

bool WorkflowSnapshotStore::isUncommittedWrite(std::string_view name)
{
    return name.starts_with(temporaryPrefix) && isUUIDText(name.substr(temporaryPrefix.size()));
}

std::string WorkflowSnapshotStore::payloadData(const SavedWorkflowSnapshot& payload)
{
    return JsonWriter().write(payload.toJson());
}

Opportunity WorkflowSnapshotStore::rotationContent(Opportunity suggestion)
{
    suggestion.evidenceIDs.clear();
    suggestion.episodes.reset();
    suggestion.manualTiming.reset();
    if (suggestion.hypothesis) {
        for (ObservedWorkflowStep& step : suggestion.hypothesis->observedSteps)
            step.evidenceIDs.clear();
    }
    if (suggestion.workflow) {
        WorkflowGroup& workflow = *suggestion.workflow;
        workflow.id.clear();
        workflow.candidateIDs.clear();
        workflow.evidenceIDs.clear();
        for (FieldRelationship& relationship : workflow.fieldRelationships) {
            relationship.sourceEvidenceIDs.clear();
            relationship.destinationEvidenceIDs.clear();
        }
        if (workflow.toolRoles) {
            for (ToolRole& role : *workflow.toolRoles) {
                role.id.clear();
                role.evidenceIDs.clear();
                role.changeEvidenceIDs.clear();
                role.changeObserved = false;
            }
        }
    }
    if (suggestion.researchedSetup) {
        suggestion.researchedSetup->researchedAt = workflowCopyEpoch;
        suggestion.researchedSetup->usage.reset();
    }
    return suggestion;
}

// What a rotation compares: the saved workflows without what changes while
// their content stays (times, revisions, evidence references).
std::string WorkflowSnapshotStore::workflowContentData(const SavedWorkflowSnapshot& payload)
{
    TaskMemory memory = payload.taskMemory;
    for (TaskMemory::Record& record : memory.records) {
        record.lastSeen = workflowCopyEpoch;
        record.revision = 1;
        record.history.reset();
        record.current = rotationContent(std::move(record.current));
    }
    return JsonWriter().write(memory.toJson());
}

bool WorkflowSnapshotStore::isOwnIdentity(const std::string& identity) const
{
    return identity == m_owner || (m_adopted && identity == *m_adopted);
}

void WorkflowSnapshotStore::validate(const SavedWorkflowSnapshot& payload, const fs::path& file) const
{
    if (!isOwnIdentity(payload.scopeIdentity) || !payload.taskMemory.hasSeededHistory)
        failWorkflowVerification(file);
    const std::string ownerDigest = sha256Hex(m_owner);
    const std::optional<std::string> adoptedDigest = m_adopted ? std::optional(sha256Hex(*m_adopted)) : std::nullopt;
    const auto foreignGuide = [&](const Opportunity& suggestion) {
        const auto& guide = suggestion.researchedSetup;
        if (!guide || !guide->requirements || guide->requirements->accountScope.empty())
            return false;
        const std::string& scope = guide->requirements->accountScope;
        return scope != ownerDigest && scope != adoptedDigest;
    };
    std::set<std::string, std::less<>> seen;
    for (const TaskMemory::Record& record : payload.taskMemory.records) {
        if (record.id.empty() || record.id != record.current.id || record.revision < 1
            || !std::isfinite(record.lastSeen.seconds) || !seen.insert(record.id).second || record.pending
            || !TaskMemory::isSaved(record) || foreignGuide(record.current))
            failWorkflowVerification(file);
        for (const TaskMemory::ArchivedRevision& revision : record.archived()) {
            if (foreignGuide(revision.current) || revision.pending || !TaskMemory::hasCheckedGuide(revision.current))
                failWorkflowVerification(file);
        }
    }
}

std::optional<SavedWorkflowSnapshot> WorkflowSnapshotStore::read(const fs::path& file) const
{
    // The file is checked and read in one step: a link, another kind of
    // entry or a size of 0 or above the bound is refused.
    const std::optional<std::string> stored
        = m_files.readFile(file, m_maximumBytes).bytesOrRefuse([&file] { failWorkflowVerification(file); });
    if (!stored)
        return std::nullopt;
    if (stored->empty())
        failWorkflowVerification(file);

    const nlohmann::json parsed = decodingStoredFile(file, [&] { return JsonReader::parse(*stored); });
    static const std::set<std::string> envelopeKeys = {"checksum", "payload", "version"};
    static const std::set<std::string> payloadKeys = {"analysisVersion", "lastAnalyzed", "scopeIdentity", "taskMemory"};
    if (!parsed.is_object() || parsed.size() != envelopeKeys.size())
        failWorkflowVerification(file);
    for (const auto& [key, value] : parsed.items()) {
        if (!envelopeKeys.contains(key))
            failWorkflowVerification(file);
    }
    const nlohmann::json& payloadJson = parsed.at("payload");
    if (!payloadJson.is_object())
        failWorkflowVerification(file);
    for (const auto& [key, value] : payloadJson.items()) {
        if (!payloadKeys.contains(key))
            failWorkflowVerification(file);
    }

    const JsonReader envelope(parsed);
    std::int64_t version = 0;
    std::string checksum;
    SavedWorkflowSnapshot payload;
    decodingStoredFile(file, [&] {
        version = envelope.integer("version");
        checksum = envelope.string("checksum");
        payload = SavedWorkflowSnapshot::fromJson(envelope.object("payload"), m_clock.now());
    });
    if (version != 1 || !isOwnIdentity(payload.scopeIdentity) || sha256Hex(payloadData(payload)) != checksum)
        failWorkflowVerification(file);
    validate(payload, file);
    return payload;
}

void WorkflowSnapshotStore::write(const SavedWorkflowSnapshot& payload, const fs::path& file) const
{
    validate(payload, file);
    nlohmann::json payloadJson = payload.toJson();
    const std::string checksum = sha256Hex(JsonWriter().write(payloadJson));
    const std::string envelope = JsonWriter().write(
        nlohmann::json{{"checksum", checksum}, {"payload", std::move(payloadJson)}, {"version", 1}});
    if (envelope.size() > m_maximumBytes)
        failWorkflowVerification(file);
    // The temporary file is created exclusively with mode 0600, written,
    // synced and renamed onto the target in one step; any failure removes it.
    try {
        m_files.replaceAtomically(file, envelope, std::string(temporaryPrefix) + Random::uuidUpper());
    } catch (const FileError& error) {
        if (error.operation() == LocalFiles::temporaryCreation)
            failWorkflowVerification(file);
        throw;
    }
    m_files.setMode(file, 0600);
}

void WorkflowSnapshotStore::removeUncommittedWrites() const
{
    for (const DirectoryEntry& entry : m_files.list(m_directory)) {
        if (isUncommittedWrite(entry.name))
            m_files.remove(m_directory / entry.name);
    }
}

WorkflowSnapshotStore::Copies WorkflowSnapshotStore::loadValidated() const
{
    Copies copies;
    copies.current = read(m_directory / currentFileName);
    copies.previous = read(m_directory / previousFileName);
    // The current copy is the one missing.
    if (!copies.current && copies.previous)
        failWorkflowVerification(m_directory / currentFileName);
    return copies;
}

void WorkflowSnapshotStore::save(const SavedState& state) const
{
    Copies loaded = loadValidated();
    removeUncommittedWrites();

    const std::unordered_set<std::string> removed = removedWorkflowIDs(state);
    SavedWorkflowSnapshot copy(state, m_owner);
    if (!removed.empty()) {
        removeObservationReferences(copy.taskMemory, removed);
        // A removed observation leaves no trace in either copy, even when
        // the workflows did not change otherwise. The list of removed
        // observations lasts until restart: a copy already without them is
        // not written again.
        const auto scrub = [&](std::optional<SavedWorkflowSnapshot>& loadedCopy, std::string_view name) {
            if (!loadedCopy)
                return;
            const std::string before = payloadData(*loadedCopy);
            removeObservationReferences(loadedCopy->taskMemory, removed);
            if (payloadData(*loadedCopy) != before)
                write(*loadedCopy, m_directory / name);
        };
        scrub(loaded.previous, previousFileName);
        scrub(loaded.current, currentFileName);
    }

    if (!loaded.current) {
        if (!copy.taskMemory.records.empty())
            write(copy, m_directory / currentFileName);
        return;
    }
    if (payloadData(*loaded.current) == payloadData(copy))
        return;
    if (workflowContentData(*loaded.current) != workflowContentData(copy))
        write(*loaded.current, m_directory / previousFileName);
    write(copy, m_directory / currentFileName);
}

void WorkflowSnapshotStore::clear() const
{
    for (const std::string_view name : {previousFileName, currentFileName}) {
        const fs::path file = m_directory / name;
        if (m_files.status(file).kind != FileKind::none)
            m_files.remove(file);
    }
    removeUncommittedWrites();
}

} // namespace skeinwell
