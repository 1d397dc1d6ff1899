#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Concurrency/HeapPages.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonStream.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/StoredFile.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

// The files this store replaces or creates in the scope folder itself; their
// orphaned temporary files are swept after a clean load. The privacy key's
// holds key material, and may be a second link to the key itself.
constexpr std::array<std::string_view, 6> sweptScopeFiles
    = {LocalStore::stateFileName, LocalStore::journalFileName, LocalStore::attachedImagesName,
        LocalStore::reviewBatchName, LocalStore::automaticManifestName, LocalStore::keyFileName};

// The attached screenshots' fields in the record's declaration order, the
// order their file keeps.
constexpr std::array<std::string_view, 10> attachedImageFieldOrder = {"id", "observationID", "data", "origin",
    "capturedAt", "visualFingerprint", "selectionReason", "selectionScore", "isSanitized", "sanitizationVersion"};

// The name of the automatic frame file a temporary file was written for:
// ".<64 hex>.jpg.<uuid>.tmp".
bool isOrphanedFrameTemporary(std::string_view entry)
{
    constexpr std::size_t digits = 64;
    if (entry.size() < digits + 5 || entry.front() != '.')
        return false;
    const std::string_view frame = entry.substr(1, digits + 4);
    return isLowerHexText(frame.substr(0, digits)) && frame.substr(digits) == ".jpg"
        && isOrphanedTemporaryOf(entry, frame);
}

nlohmann::ordered_json orderedScalar(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    default:
        throw std::logic_error("an attached screenshot holds only plain values");
    }
}

std::string encodedAttachedImages(const std::vector<AnalysisImage>& images)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const AnalysisImage& image : images) {
        const nlohmann::json tree = image.toJson();
        nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
        for (std::string_view field : attachedImageFieldOrder) {
            const auto value = tree.find(field);
            if (value != tree.end())
                ordered[std::string(field)] = orderedScalar(*value);
        }
        array.push_back(std::move(ordered));
    }
    return JsonWriter({JsonWriter::KeyOrder::declaration, true}).write(array);
}

// Results older than a week keep only the suggestions whose guide was
// checked, without their diagnostics; nothing left means no result.
void dropStaleResult(SavedState& state, Date now)
{
    if (!state.lastAnalyzed || !(*state.lastAnalyzed < now - LocalStore::staleResultSeconds))
        return;
    if (state.result) {
        std::erase_if(state.result->opportunities,
            [](const Opportunity& suggestion) { return !TaskMemory::hasCheckedGuide(suggestion); });
        state.result->diagnostics.reset();
    }
    if (!state.result || state.result->opportunities.empty()) {
        state.result.reset();
        state.lastAnalyzed.reset();
    }
}

// Checks a result of the version that lost empty-pattern proposals again
// against the observations it analysed.
void recoverOlderResult(SavedState& state)
{
    if (state.analysisVersion != LocalStore::patternRecoveryVersion || !state.result)
        return;
    const SavedState::Observations none;
    const SavedState::Observations pool = PendingActivityHistory::combining(
        PendingActivityHistory::combining(state.reviewedActivities.value_or(none), state.pendingActivities.value_or(none)),
        state.activities);
    const std::unordered_set<std::string> analyzed = state.analyzedIDs
        ? std::unordered_set<std::string>(state.analyzedIDs->begin(), state.analyzedIDs->end())
        : std::unordered_set<std::string>();
    std::vector<Activity> entries;
    for (const SharedActivity& entry : pool) {
        if (analyzed.contains(entry.id()))
            entries.push_back(*entry);
    }
    state.result = SuggestionValidation::recoverMissingPattern(*state.result, entries);
}

// The saved-workflow copies are made from these properties and written
// before the document; a capture that changes one is written whole.
bool changesSavedWorkflows(const SavedState::InPlaceChanges& changes)
{
    return std::ranges::any_of(changes.properties, [](const SavedState::ChangedProperty& property) {
        return property.key == "taskMemory" || property.key == "lastAnalyzed" || property.key == "analysisVersion";
    });
}

std::int64_t pendingEstimate(const SavedState& state)
{
    return state.pendingActivities ? PendingActivityHistory::estimatedTotal(*state.pendingActivities) : 0;
}

// The checks of PendingActivityHistory::validate for a queue that passed
// them when the document was written whole and then had entries replaced in
// place: each replacement on its own, and the queue's new total.
void validateReplacedPending(
    const SavedState::InPlaceChanges& changes, const SavedState& base, std::int64_t baseEstimate)
{
    std::int64_t total = baseEstimate;
    for (const SavedState::ReplacedEntry& replaced : changes.entries) {
        if (replaced.list != "pendingActivities")
            continue;
        PendingActivityHistory::validateRecorded(std::span(&replaced.entry, 1), *replaced.entry);
        total += replaced.entry.estimatedBytes() - (*base.pendingActivities)[replaced.index].estimatedBytes();
    }
    if (total > PendingActivityHistory::maximumEstimatedBytes)
        throw AnalysisError(std::string(PendingActivityHistory::capacityFailure));
}

// The same checks for a queue that a step grows from the document's, whose
// total is `documentEstimate`: each entry the step puts in on its own, then
// the queue's count and new total, which it returns. The total moves by what
// the step puts in and takes out, so a full queue's tens of thousands of
// entries are not added up again for each new observation.
std::int64_t validateGrownPending(const StateJournal::Step& step, const SavedState& document,
    std::int64_t documentEstimate, const SavedState& state)
{
    const auto validateEntry = [](const SharedActivity& entry) {
        PendingActivityHistory::validateRecorded(std::span(&entry, 1), *entry);
    };
    const SavedState::Observations none;
    // Not value_or(): that copies the whole queue at every capture.
    const SavedState::Observations& before = document.pendingActivities ? *document.pendingActivities : none;
    std::int64_t total = documentEstimate;
    std::size_t dropped = 0;
    const SavedState::Observations* appended = &none;
    for (const SavedState::GrownList& grown : step.lists.grown)
        if (grown.list == "pendingActivities") {
            std::ranges::for_each(grown.appended, validateEntry);
            dropped = std::min(grown.dropped, before.size());
            appended = &grown.appended;
        }
    for (std::size_t i = 0; i < dropped; ++i)
        total -= before[i].estimatedBytes();
    for (const SharedActivity& entry : *appended)
        total += entry.estimatedBytes();
    // A replaced entry's place is in the queue as grown: the document's
    // entries kept, then the appended ones.
    const std::size_t kept = before.size() - dropped;
    for (const SavedState::ReplacedEntry& replaced : step.lists.replaced) {
        if (replaced.list != "pendingActivities")
            continue;
        validateEntry(replaced.entry);
        const SharedActivity& there = replaced.index < kept ? before.at(dropped + replaced.index)
                                                            : appended->at(replaced.index - kept);
        total += replaced.entry.estimatedBytes() - there.estimatedBytes();
    }
    const std::span<const SharedActivity> pending
        = state.pendingActivities ? std::span<const SharedActivity>(*state.pendingActivities) : std::span<const SharedActivity>();
    PendingActivityHistory::validateRecorded(pending, total, nullptr);
    return total;
}

std::string journalIgnored(std::string_view reason)
{
    return "The capture journal " + std::string(LocalStore::journalFileName) + " was left out of the load: "
        + std::string(reason) + ". The observations of " + std::string(LocalStore::stateFileName)
        + " are loaded without the captures merged into them since it was written.";
}

// A saved workflow counts its revisions from 1. One below would pass the
// load and then fail every save in the workflow copies' check, which would
// blame the copies: the document that holds it is refused instead.
void refuseUncountedSavedWorkflows(const SavedState& state)
{
    if (!state.taskMemory)
        return;
    const std::vector<TaskMemory::Record>& records = state.taskMemory->records;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].revision < 1 && TaskMemory::isSaved(records[i]))
            throw DecodingError("taskMemory.records[" + std::to_string(i) + "].revision",
                "a saved workflow's revision is below 1");
}

// A removal is written whole at once, so the removed text leaves the disk:
// false for a state that removed observations; otherwise drops the empty
// list, which no written document holds.
bool withoutRemovals(SavedState& state)
{
    if (state.removedWorkflowObservationIDs && !state.removedWorkflowObservationIDs->empty())
        return false;
    state.removedWorkflowObservationIDs.reset();
    return true;
}

} // namespace

fs::path LocalStore::journalFile() const { return m_directory / journalFileName; }

fs::path LocalStore::attachedImagesFile() const { return m_directory / attachedImagesName; }

fs::path LocalStore::reviewBatchFile() const { return m_directory / reviewBatchName; }

void LocalStore::requireWritable() const
{
    if (writable())
        return;
    // The failure that stopped the writes says what is wrong (a full disk,
    // say); the files themselves are sound.
    if (m_readOnlyCause)
        std::rethrow_exception(m_readOnlyCause);
    throw AnalysisError(std::string(notLoadedFailure));
}

void LocalStore::stopWritingAfter(std::exception_ptr failure)
{
    requireStorageQueue();
    if (m_writable && !m_readOnlyCause)
        m_readOnlyCause = std::move(failure);
    m_writable = false;
}

std::vector<AnalysisImage> LocalStore::imagesFromJsonArray(const nlohmann::json& array)
{
    if (!array.is_array())
        throw DecodingError("", "is not an array");
    std::vector<AnalysisImage> images;
    images.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Built piece by piece: GCC 12 sees a false bounds fault in the
        // concatenated form in optimised builds.
        std::string path = "[";
        path += std::to_string(i);
        path += ']';
        images.push_back(AnalysisImage::fromJson(JsonReader(array[i], path)));
    }
    return images;
}

std::uint64_t LocalStore::journalGrowthBound(std::uint64_t documentBytes)
{
    return std::clamp(documentBytes / journalGrowthShare, minimumJournalGrowthBytes, maximumJournalGrowthBytes);
}

std::optional<StateJournal> LocalStore::readJournal(std::optional<std::string_view> document,
    std::optional<std::string>& notice, std::optional<StateJournal>& stale) const
{
    FileRead read = m_files.readFile(journalFile(), maximumJournalReadBytes);
    if (read.outcome == FileRead::Outcome::missing)
        return std::nullopt;
    if (read.outcome != FileRead::Outcome::read) {
        notice = journalIgnored(
            "it is not a regular file of at most " + std::to_string(maximumJournalReadBytes) + " bytes");
        return std::nullopt;
    }
    // A crash between the journal's creation and its first record leaves it
    // empty, or holding only the first step: it holds no acknowledged
    // capture, so nothing is left out.
    if (StateJournal::holdsNoRecord(read.bytes))
        return std::nullopt;
    if (!document) {
        notice = journalIgnored("there is no state document beside it");
        return std::nullopt;
    }
    std::optional<StateJournal> journal;
    try {
        journal = StateJournal::fromFile(read.bytes);
    } catch (const DecodingError& error) {
        notice = journalIgnored(std::string("it could not be read (") + error.what() + ")");
        return std::nullopt;
    }
    if (journal->base != StateDocumentIdentity::of(*document)) {
        stale = std::move(journal);
        return std::nullopt;
    }
    return journal;
}

bool LocalStore::journalAlreadyIn(const StateJournal& journal, const SavedState& state)
{
    std::array<std::optional<std::unordered_map<std::string_view, const Activity*>>, 3> indexes;
    const auto heldLater = [&](const std::string& list, const SharedActivity& entry) {
        const std::size_t place = SavedState::EntryPlace::of({list, 0, entry}).list;
        const SavedState::Observations* entries = place == 0 ? &state.activities
            : place == 1 ? (state.pendingActivities ? &*state.pendingActivities : nullptr)
                         : (state.reviewedActivities ? &*state.reviewedActivities : nullptr);
        if (!entries)
            return false;
        if (!indexes.at(place)) {
            indexes.at(place).emplace();
            for (const SharedActivity& held : *entries)
                indexes.at(place)->emplace(held.id(), &*held);
        }
        const auto found = indexes.at(place)->find(entry.id());
        return found != indexes.at(place)->end() && entry->lastSeen <= found->second->lastSeen
            && entry->samples <= found->second->samples;
    };
    const auto replacedHeld = [&](const std::vector<SavedState::ReplacedEntry>& entries) {
        return std::ranges::all_of(
            entries, [&](const SavedState::ReplacedEntry& replaced) { return heldLater(replaced.list, replaced.entry); });
    };
    for (const StateJournal::Step& step : journal.steps) {
        if (!replacedHeld(step.lists.replaced))
            return false;
        for (const SavedState::GrownList& grown : step.lists.grown)
            if (!std::ranges::all_of(
                    grown.appended, [&](const SharedActivity& entry) { return heldLater(grown.list, entry); }))
                return false;
    }
    return replacedHeld(journal.changes.entries);
}

void LocalStore::removeStaleJournal() const
{
    // It holds nothing the document lacks: one that stays (gone already, or
    // not removable now) is started afresh by the next record or removed by
    // the next whole write.
    try {
        m_files.remove(journalFile());
    } catch (const FileError&) {
    }
}

void LocalStore::setAsideJournal(std::string& notice) const
{
    if (m_files.status(journalFile()).kind != FileKind::regular)
        return;
    m_files.move(journalFile(), m_directory / rejectedJournalName, false);
    notice += " It is kept as " + std::string(rejectedJournalName) + ".";
}

namespace {

// Runs `work` on a thread of its own, or when it is waited for if no thread
// can start.
template <class Work>
std::future<std::invoke_result_t<Work>> runAside(const Work& work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

} // namespace

std::optional<SavedState> LocalStore::decodedState(Date now, std::optional<std::string>& journalNotice,
    std::optional<StateDocumentIdentity>& unjournalledIdentity, bool& staleJournal) const
{
    return decodingStoredFile(file(), [&]() -> std::optional<SavedState> {
        std::optional<PaddedText> text = readStoredText(m_files, file(), maximumStateBytes);
        std::optional<StateJournal> stale;
        const std::optional<StateJournal> journal
            = readJournal(text ? std::optional(text->view()) : std::nullopt, journalNotice, stale);
        if (!text)
            return std::nullopt;
        JsonStream stream(std::move(*text));
        // The SHA-256 of the whole text takes as long as a good part of the
        // read, so it runs beside it; the future is waited for before the
        // stream goes.
        std::future<StateDocumentIdentity> identity;
        if (!journal)
            identity = runAside([text = stream.text()] { return StateDocumentIdentity::of(text); });
        SavedState state = SavedState::decode(stream, now);
        refuseUncountedSavedWorkflows(state);
        if (identity.valid())
            unjournalledIdentity = identity.get();
        if (journal) {
            try {
                journal->applyTo(state, now);
            } catch (const DecodingError& error) {
                journalNotice = journalIgnored(std::string("it does not fit the document (") + error.what() + ")");
            }
        }
        // A whole write replaces the document before it removes the journal:
        // a crash between the two leaves a journal of the document before,
        // whose captures the document holds.
        if (stale) {
            if (journalAlreadyIn(*stale, state))
                staleJournal = true;
            else
                journalNotice = journalIgnored("it was written for another version of " + std::string(stateFileName));
        }
        return state;
    });
}

std::vector<AnalysisImage> LocalStore::decodedAttachedImages() const
{
    return decodingStoredFile(attachedImagesFile(), [this]() -> std::vector<AnalysisImage> {
        const std::optional<std::string> bytes
            = readStoredFile(m_files, attachedImagesFile(), maximumAttachedImagesBytes);
        if (!bytes)
            return {};
        return imagesFromJsonArray(JsonReader::parse(*bytes));
    });
}

LoadedScope LocalStore::loadScope()
{
    setWritable(false);
    m_written.reset();
    const Date now = m_clock->now();
    std::optional<std::string> journalNotice;
    std::optional<StateDocumentIdentity> unjournalledIdentity;
    bool staleJournal = false;
    // The frames are a fifth of the load's work and need nothing from the
    // document, so they are read beside its decode. Their failure is taken
    // where they were read before, so which file a load blames is unchanged;
    // should the document fail first, the future waits for them as it goes.
    std::vector<std::string> missingFrames;
    std::future<std::vector<AnalysisImage>> frames = runAside([this, &missingFrames] {
        HeapPages::adviseHugePagesInCallingThreadsHeap();
        return decodedAutomaticImages(&missingFrames);
    });
    std::optional<SavedState> stored = decodedState(now, journalNotice, unjournalledIdentity, staleJournal);
    if (journalNotice) {
        setAsideJournal(*journalNotice);
        std::cerr << journalNotice->c_str() << '\n';
    }
    // The document as read, before this load's rules change the state: the
    // files hold it, so saving the state unchanged need not rewrite 50 MB,
    // and captures from the first one on can go to the journal. A document
    // read with a journal is not known this way; the first write after the
    // load folds the journal in. One set aside or of the document before
    // is no longer beside it.
    std::optional<WrittenState> asRead;
    if (stored && unjournalledIdentity)
        asRead = WrittenState{*stored, std::move(*unjournalledIdentity), pendingEstimate(*stored), std::nullopt, 0,
            {}, nullptr, std::nullopt};
    const bool stateExisted = stored.has_value();
    SavedState state = stored ? std::move(*stored) : SavedState();
    stored.reset();
    const std::vector<AnalysisImage> attached = decodedAttachedImages();
    std::vector<AnalysisImage> automatic = frames.get();
    // The heaps the decode fills exist now, and the first load of a process
    // is the one that made them.
    HeapPages::stopReservingInNewThreadHeaps();
    decodedReviewBatch();
    const WorkflowSnapshotStore::Copies copies = workflowSnapshots().loadValidated();
    // An absent document is a fresh start only when no copy survives it.
    if (!stateExisted && (copies.current || copies.previous))
        throw storedFileFailure(missingHistoryFailure, stateFileName);
    // The fresh start's first saves would empty the screenshot files; they
    // are kept aside instead, as the user may still restore the document.
    if (!stateExisted && (!attached.empty() || !automatic.empty())) {
        setAsideScreenshots();
        automatic.clear();
    }

    // Nothing below drops an observation, so these views stay valid. The
    // reconcile has already forgotten the queued ids and checkpoint
    // revisions of the observations it did not keep.
    const ObservationIDViews kept = state.reconcilePendingActivities("", now);
    analysisCache().prune();
    setupCache().prune();
    if (state.taskMemory)
        state.taskMemory->prune(now);
    if (copies.current)
        copies.current->merging(state, now);
    evidenceLedger().prune(kept, now);
    dropStaleResult(state, now);
    recoverOlderResult(state);
    auto timeline = std::make_shared<KeptWorkflowTimeline>();
    timeline->apply(timeline->changesTo(state));
    state.refreshWorkflowTiming(timeline->timeline());
    setWritable(true);

    removeOrphanedTemporaryFiles();
    removeExpiredSetAsideScreenshots();
    if (staleJournal)
        removeStaleJournal();
    m_written = std::move(asRead);
    LoadedScope loaded{std::move(state), {}, std::move(automatic), std::move(journalNotice),
        missingFramesNotice(missingFrames), std::move(timeline)};
    std::ranges::copy_if(attached, std::back_inserter(loaded.attachedImages),
        [&](const AnalysisImage& image) { return kept.contains(image.observationID); });
    return loaded;
}

LoadedScope LocalStore::loadAndImages()
{
    return readOnStorageQueue([this] { return loadScope(); });
}

SavedState LocalStore::load() { return loadAndImages().state; }

// A crash between a temporary file's creation and its rename leaves it
// behind, and a state document's is as large as the document. Only the
// exact names of this store's own writes go; a failed removal is tried again
// at the next load.
void LocalStore::removeOrphanedTemporaryFiles() const
{
    removeOrphanedTemporaries(m_files, m_directory, [](std::string_view name) {
        return std::ranges::any_of(
            sweptScopeFiles, [name](std::string_view file) { return isOrphanedTemporaryOf(name, file); });
    });
    if (m_files.status(automaticFolder()).kind == FileKind::directory)
        removeOrphanedTemporaries(m_files, automaticFolder(), isOrphanedFrameTemporary);
}

void LocalStore::writeState(SavedState state, bool mayJournal, const KnownChanges* known)
{
    if (!known || !known->journalledProperties)
        state.refreshWorkflowTiming(false);
    if (mayJournal && writeJournal(state, known))
        return;
    PendingActivityHistory::validate(state.pendingActivities.value_or(SavedState::Observations()));
    writeWholeState(std::move(state));
}

// Each capture is on disk before the next may start, and the document may
// hold tens of megabytes: a capture merged into the newest observation
// changes a few thousand bytes of it, and a new observation adds a few
// thousand, so only those go to disk, in the journal.
bool LocalStore::writeJournal(SavedState& state, const KnownChanges* known)
{
    if (!m_written || !withoutRemovals(state))
        return false;
    const SavedState& document = m_written->document;
    std::optional<StateJournal::Step> step;
    const bool mayHaveGrown
        = !known || known->grew || state.automaticObservationIDs != document.automaticObservationIDs;
    if (mayHaveGrown && !growthSinceDocument(state, step))
        return false;
    const bool propertiesAsBefore = m_written->journalled && known && known->journalledProperties;
    std::optional<SavedState::InPlaceChanges> changes;
    if (step) {
        // The step takes every entry replaced since the step before, so the
        // record starts again from the lists it leaves; the step carries the
        // queued ids too. The document's other properties stay as they were,
        // so the last record's changes to them still hold while the capture's
        // properties are the ones it was made from.
        changes = SavedState::InPlaceChanges{{},
            propertiesAsBefore ? std::move(m_written->journalledChanges.properties)
                               : state.changedPropertiesSince(document, SavedState::QueuedIDs::skipped)};
    } else {
        changes = changesSinceDocument(state, mayHaveGrown ? nullptr : known);
    }
    if (!changes || changesSavedWorkflows(*changes))
        return false;
    const std::int64_t estimate
        = step ? validateGrownPending(*step, document, m_written->pendingEstimate, state) : m_written->pendingEstimate;
    if (!step)
        validateReplacedPending(*changes, document, estimate);

    StateJournal journal{m_written->identity, m_written->growth, {}, std::move(*changes)};
    std::optional<std::string> stepBytes;
    if (step) {
        std::string digest;
        stepBytes = StateJournal::step(journal.growth ? journal.growth->sha256 : "", step->encoded(), digest);
        const std::uint64_t grown = (journal.growth ? journal.growth->bytes : 0) + stepBytes->size();
        if (grown > journalGrowthBound(m_written->identity.bytes))
            return false;
        journal.growth = JournalGrowth{grown, std::move(digest)};
    }
    const std::string text = journal.encoded();
    if (text.size() > maximumJournalBytes)
        return false;
    try {
        writeJournalFile(stepBytes, text);
        if (step) {
            m_written->document.applyEntryChanges(step->lists);
            m_written->document.automaticObservationIDs = state.automaticObservationIDs;
        }
    } catch (...) {
        // The journal on disk is the old one or the new one, and the lists
        // kept may be neither: only a whole write says again what the files
        // hold.
        m_written.reset();
        throw;
    }
    m_written->pendingEstimate = estimate;
    m_written->growth = std::move(journal.growth);
    m_written->journalled = std::move(state);
    m_written->journalledChanges = std::move(journal.changes);
    m_written->journalledProperties = known ? known->properties : nullptr;
    return true;
}

bool LocalStore::growthSinceDocument(const SavedState& state, std::optional<StateJournal::Step>& step) const
{
    const SavedState& document = m_written->document;
    const std::optional<SharedIDList>& ids = state.automaticObservationIDs;
    const std::optional<SharedIDList>& documentIDs = document.automaticObservationIDs;
    // Ids queued since: the document's, then more. A queue that came or
    // went, or lost ids, is written whole.
    if (ids.has_value() != documentIDs.has_value() || (ids && !ids->startsWith(*documentIDs)))
        return false;
    std::vector<std::string> queued;
    if (ids)
        queued.assign(ids->begin() + static_cast<std::ptrdiff_t>(documentIDs->size()), ids->end());
    std::optional<SavedState::EntryChanges> lists = state.changedEntriesSince(document);
    if (!lists)
        return false;
    if (lists->grown.empty() && queued.empty())
        return true;
    step = StateJournal::Step{std::move(*lists), std::move(queued)};
    return true;
}

void LocalStore::writeJournalFile(const std::optional<std::string>& step, const std::string& record)
{
    // The older record's slot is overwritten in place, and a step goes past
    // the end of the steps the newer record names, so that record stays
    // whole whatever happens to this write.
    const std::uint64_t sequence = m_written->journalRecords;
    const std::string recordBytes = StateJournal::record(sequence, record);
    std::vector<LocalFiles::PlacedBytes> ranges;
    if (step)
        ranges.push_back({StateJournal::growthOffset + (m_written->growth ? m_written->growth->bytes : 0), *step});
    ranges.push_back({StateJournal::slotOffset(sequence), recordBytes});
    m_files.writeInPlace(journalFile(), ranges, sequence == 0);
    m_written->journalRecords = sequence + 1;
}

std::optional<SavedState::InPlaceChanges> LocalStore::changesSinceDocument(
    const SavedState& state, const KnownChanges* known)
{
    if (!known)
        return state.inPlaceChangesSince(m_written->document);
    std::vector<SavedState::ReplacedEntry> entries = state.replacedEntriesAt(m_written->document, known->places);
    // The last record's properties are the ones these changes share; they
    // go with the state they describe, which this write replaces.
    return SavedState::InPlaceChanges{std::move(entries),
        known->journalledProperties ? std::move(m_written->journalledChanges.properties)
                                    : state.changedPropertiesSince(m_written->document)};
}

void LocalStore::writeWholeState(SavedState state)
{
    // Until the new document is known to be in place, no journal may name
    // either document: a failure below leaves the next capture to write the
    // whole document again.
    m_written.reset();
    // The copies go first: a state document is never written without them.
    try {
        workflowSnapshots().save(state);
    } catch (...) {
        setWritable(false);
        throw;
    }
    state.removedWorkflowObservationIDs.reset();
    Sha256Hasher digest;
    std::uint64_t bytes = 0;
    m_files.replaceAtomically(file(), [&](FileSink& sink) {
        state.encode([&](std::string_view piece) {
            digest.raw(piece);
            bytes += piece.size();
            sink.write(piece);
        });
    });
    m_files.setMode(file(), 0600);
    // The journal's captures are in the document now; an older journal
    // names another document and would be left out of a load anyway.
    if (m_files.status(journalFile()).kind != FileKind::none)
        m_files.remove(journalFile());
    const std::int64_t estimate = pendingEstimate(state);
    m_written = WrittenState{
        std::move(state), {bytes, digest.finalHex()}, estimate, std::nullopt, 0, {}, nullptr, std::nullopt};
}

void LocalStore::save(const SavedState& state)
{
    onStorageQueue([&] {
        requireWritable();
        writeState(state, false);
    });
}

bool LocalStore::saveIfChanged(const SavedState& state)
{
    return onStorageQueue([&] {
        if (holdsWritten(state))
            return false;
        requireWritable();
        writeState(state, false);
        return true;
    });
}

bool LocalStore::holdsWritten(SavedState state)
{
    if (!m_written || !withoutRemovals(state))
        return false;
    state.refreshWorkflowTiming(false);
    const std::optional<SavedState::InPlaceChanges> changes
        = state.inPlaceChangesSince(m_written->journalled ? *m_written->journalled : m_written->document);
    return changes && changes->entries.empty() && changes->properties.empty();
}

LocalStoreWrite LocalStore::foldJournal()
{
    LocalStoreWrite write;
    enqueueOnStorageQueue([store = shared_from_this(), write]() mutable {
        try {
            if (store->writable() && store->m_written && store->m_written->journalled)
                store->writeWholeState(*store->m_written->journalled);
        } catch (...) {
            write.fail(std::current_exception());
            return;
        }
        write.complete();
    });
    return write;
}

LocalStoreWrite LocalStore::enqueueCapture(
    SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages)
{
    return enqueueStateWrite(std::move(state), std::move(automaticImages), true);
}

QueuedCapture LocalStore::enqueuePlacedCapture(
    SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages)
{
    LocalStoreWrite write;
    const std::uint64_t place = m_storageQueue.asyncAt(
        stateWriteJob(wholeStateWrite(std::move(state), std::move(automaticImages)), true, write));
    return {write, place};
}

std::optional<QueuedCapture> LocalStore::enqueueCaptureChanges(
    std::uint64_t after, CaptureChanges changes, std::optional<std::vector<AnalysisImage>>& automaticImages)
{
    // Held apart from the job, so a job turned away gives them back.
    auto images = std::make_shared<std::optional<std::vector<AnalysisImage>>>(std::move(automaticImages));
    LocalStoreWrite write;
    const std::optional<std::uint64_t> place = m_storageQueue.asyncRightAfter(after,
        stateWriteJob(
            [changes = std::move(changes), images](LocalStore& store) mutable {
                store.writeCaptureChanges(std::move(changes));
                if (*images)
                    store.saveAutomaticImages(**images);
            },
            true, write));
    if (!place) {
        automaticImages = std::move(*images);
        return std::nullopt;
    }
    return QueuedCapture{write, *place};
}

LocalStoreWrite LocalStore::enqueueSave(SavedState state) { return enqueueStateWrite(std::move(state), std::nullopt, false); }

LocalStoreWrite LocalStore::enqueueStateWrite(
    SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages, bool readOnlyOnFailure)
{
    LocalStoreWrite write;
    enqueueOnStorageQueue(
        stateWriteJob(wholeStateWrite(std::move(state), std::move(automaticImages)), readOnlyOnFailure, write));
    return write;
}

UniqueFunction<void(LocalStore&)> LocalStore::wholeStateWrite(
    SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages)
{
    return [state = std::move(state), images = std::move(automaticImages)](LocalStore& store) mutable {
        store.writeState(std::move(state), true);
        if (images)
            store.saveAutomaticImages(*images);
    };
}

Closure LocalStore::stateWriteJob(
    UniqueFunction<void(LocalStore&)> writeToStore, bool readOnlyOnFailure, LocalStoreWrite write)
{
    return [store = shared_from_this(), writeToStore = std::move(writeToStore), readOnlyOnFailure, write]() mutable {
        try {
            store->requireWritable();
            writeToStore(*store);
        } catch (...) {
            if (readOnlyOnFailure)
                store->stopWritingAfter(std::current_exception());
            write.fail(std::current_exception());
            return;
        }
        write.complete();
    };
}

void LocalStore::writeCaptureChanges(CaptureChanges changes)
{
    try {
        if (!m_written)
            throw std::logic_error("a capture's changes apply only to a state the store wrote");
        const KnownChanges known = knownChanges(changes);
        writeState(writtenStateWith(std::move(changes), known), true, &known);
    } catch (...) {
        // The journalled lists may be gone into the state that failed, and
        // the journal on disk is the old one or the new one: only a whole
        // write says again what the files hold.
        m_written.reset();
        throw;
    }
}

LocalStore::KnownChanges LocalStore::knownChanges(const CaptureChanges& changes) const
{
    KnownChanges known;
    const std::optional<SavedState>& journalled = m_written->journalled;
    if (journalled)
        for (const SavedState::ReplacedEntry& entry : m_written->journalledChanges.entries)
            known.places.push_back(SavedState::EntryPlace::of(entry));
    for (const SavedState::ReplacedEntry& entry : changes.entries.replaced)
        known.places.push_back(SavedState::EntryPlace::of(entry));
    known.properties = changes.properties;
    known.journalledProperties = journalled && changes.properties == m_written->journalledProperties;
    known.grew = !changes.entries.grown.empty();
    return known;
}

SavedState LocalStore::writtenStateWith(CaptureChanges changes, const KnownChanges& known)
{
    if (known.journalledProperties) {
        SavedState state = std::move(*m_written->journalled);
        state.applyEntryChanges(changes.entries);
        state.automaticObservationIDs = std::move(changes.queuedIDs);
        return state;
    }
    SavedState state = *changes.properties;
    state.automaticObservationIDs = std::move(changes.queuedIDs);
    if (std::optional<SavedState>& journalled = m_written->journalled) {
        state.activities = std::move(journalled->activities);
        state.pendingActivities = std::move(journalled->pendingActivities);
        state.reviewedActivities = std::move(journalled->reviewedActivities);
    } else {
        state.activities = m_written->document.activities;
        state.pendingActivities = m_written->document.pendingActivities;
        state.reviewedActivities = m_written->document.reviewedActivities;
    }
    state.applyEntryChanges(changes.entries);
    return state;
}

std::vector<AnalysisImage> LocalStore::loadImages()
{
    return readOnStorageQueue([this] { return decodedAttachedImages(); });
}

void LocalStore::saveImages(const std::vector<AnalysisImage>& images)
{
    onStorageQueue([&] {
        requireWritable();
        // A start writes back what it loaded: unchanged, it leaves the file
        // alone (a start on a full disk stays writable).
        const std::string encoded = encodedAttachedImages(images);
        if (images.empty() && m_files.status(attachedImagesFile()).kind == FileKind::none)
            return;
        replaceUnlessHolding(m_files, attachedImagesFile(), encoded);
        m_files.setMode(attachedImagesFile(), 0600);
    });
}

void LocalStore::deleteHistory()
{
    onStorageQueue([this] {
        requireWritable();
        workflowSnapshots().clear();
        analysisCache().clear();
        setupCache().clear();
        evidenceLedger().clear();
        // The copies went first and the state document goes last: a deletion
        // that stops early never leaves copies without a document, which the
        // next load would refuse.
        const auto removeIfPresent = [this](const fs::path& path) {
            if (m_files.status(path).kind != FileKind::none)
                m_files.remove(path);
        };
        removeIfPresent(attachedImagesFile());
        removeIfPresent(automaticManifestFile());
        if (m_files.status(automaticFolder()).kind != FileKind::none)
            m_files.removeTree(automaticFolder());
        if (m_files.status(setAsideFolder()).kind != FileKind::none)
            m_files.removeTree(setAsideFolder());
        removeIfPresent(reviewBatchFile());
        m_written.reset();
        removeIfPresent(m_directory / rejectedJournalName);
        removeIfPresent(journalFile());
        removeIfPresent(file());
    });
}

std::optional<SavedWorkflowSnapshot> LocalStore::loadWorkflowRecovery(bool previous)
{
    return onStorageQueue(
        [&] { return workflowSnapshots().read(previous ? previousWorkflowsFile() : savedWorkflowsFile()); });
}

} // namespace skeinwell
