#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/SerialQueue.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "SkeinwellStorage/StateJournal.hpp"

namespace skeinwell {

class WorkflowSnapshotStore;
struct SavedWorkflowSnapshot;

// The awaitable result of one queued capture write: completed once on the
// storage queue; every awaiter, before or after completion, receives the
// same success or error. `then(executor, fn)` serves the GUI thread, which
// never blocks on a write; `wait()` serves workers and tests.
using LocalStoreWrite = SharedOutcome<void>;

// A queued capture write and its place on the storage queue: the next
// capture may send only what it changed when nothing was queued after it.
struct QueuedCapture {
    LocalStoreWrite write;
    std::uint64_t place = 0;
};

// A capture's write told as what changed since the capture write before it:
// every property but the observation lists (SavedState::withoutObservations),
// and how the lists changed since (entries replaced, lists grown), which
// the store applies to the lists that write left it. The properties are shared so that a writer can hand
// the same ones over for as long as the state's stay identical: task memory
// and the result are large, and a capture rarely changes them, so neither
// thread then copies or frees them, and the store reuses what it made of
// them for the write before.
//
// The automatic-review queue's ids go apart from the properties: a capture
// of a new observation appends one, and the properties stay shared all the
// same. Their copies share one buffer, so handing them over copies no id.
struct CaptureChanges {
    std::shared_ptr<const SavedState> properties; // their queued ids are not read
    SavedState::EntryChanges entries;
    std::optional<SharedIDList> queuedIDs;
};

// What a load gives: the reconciled, pruned state, and the screenshots the
// user attached to observations that the state still keeps, in stored order.
struct LoadedScope {
    SavedState state;
    std::vector<AnalysisImage> attachedImages;
    // The automatic frames kept, as `loadAutomaticImages` gives them.
    std::vector<AnalysisImage> automaticImages;
    // Why the capture journal beside the state document was left out of the
    // load, when one was there and could not be applied.
    std::optional<std::string> journalNotice;
    // Which automatic frames the load left out, their files being gone.
    std::optional<std::string> framesNotice;
    // The timeline the load's refresh of the estimates read, of the state's
    // lists, for the rules and refreshes after it.
    std::shared_ptr<KeptWorkflowTimeline> timeline;
};

// The owner of one history scope's private folder: the scope's identity and
// folder, its privacy key, and the one serial queue on which every file
// operation of the scope runs. Shared between the model and the work queued
// on its storage queue; the identity, folder and key never change once the
// store is open and may be read from any thread.
class LocalStore : public std::enable_shared_from_this<LocalStore> {
    struct Token {};

public:
    // The history of a scope in the older single-folder layout: these names
    // move into an account together or not at all, in this order. The state
    // document goes last, its capture journal just before it and the
    // previous workflow copy before the current one, so that what is left in
    // the root loads at every step.
    static constexpr std::array<std::string_view, 9> legacyHistoryFiles = {"saved-workflows.previous.json",
        "saved-workflows.json", "attached-images.json", "automatic-images.json", "automatic-screenshots",
        "background-review.json", "redaction-scope.key", "activity-journal.json", "activity.json"};
    // The older layout's caches: each moves on its own.
    static constexpr std::array<std::string_view, 3> legacyCacheFolders
        = {"analysis-checkpoints", "setup-checkpoints", "evidence-parts"};
    static constexpr std::string_view accountsFolderName = "accounts";
    static constexpr std::string_view keyFileName = "redaction-scope.key";
    static constexpr std::string_view legacyOwnerFileName = "legacy-owner.json";
    // The scope of the owner's own OpenAI key, used when no service is
    // configured. Its folder is the storage root, so the older layout's
    // files were written under this identity.
    static constexpr std::string_view personalIdentity = "personal-openai";

    // The automatic screenshots of a scope: a manifest of frames, and one
    // JPEG file per image named after the digest of its bytes.
    static constexpr std::string_view automaticManifestName = "automatic-images.json";
    static constexpr std::string_view automaticFolderName = "automatic-screenshots";
    static constexpr std::size_t maximumAutomaticFrames = 120;
    static constexpr std::uint64_t maximumAutomaticTotalBytes = 24'000'000;
    // An older manifest held its images inline as Base64: this bounds it.
    static constexpr std::uint64_t maximumAutomaticManifestBytes = 64'000'000;
    // Screenshots found beside no state document: a fresh start keeps them
    // here, one folder per start named by its Unix time in whole seconds,
    // until they are older than automatic frames are kept.
    static constexpr std::string_view setAsideFolderName = "set-aside-screenshots";
    static constexpr std::string_view screenshotFailure
        = "Captured screenshot files could not be read. Saved history has not been replaced.";
    static constexpr std::string_view notLoadedFailure
        = "Saved history could not be loaded. It has not been replaced; restart after restoring the local files.";

    // The scope's history files beside the automatic screenshots.
    static constexpr std::string_view stateFileName = "activity.json";
    // The captures since the state document was last written whole (see
    // StateJournal): merged into the newest observation, or new ones. A
    // capture is written there instead of the whole document until its
    // record outgrows a slot or its steps outgrow the growth bound; the
    // document is written whole besides when an observation is removed, when
    // a saved workflow changes, and when the model folds the journal in (a
    // pause, the end of the session, a minute without captures). The bound
    // is a share of the document: each fold writes the document once for
    // about a quarter of its size in new observations, and a load reads the
    // steps beside the document.
    static constexpr std::string_view journalFileName = "activity-journal.json";
    // Where a journal that a load left out is set aside, replacing an older
    // one, so that its captures can still be recovered.
    static constexpr std::string_view rejectedJournalName = "activity-journal.rejected.json";
    static constexpr std::uint64_t maximumJournalBytes = StateJournal::maximumEncodedBytes;
    static constexpr std::uint64_t minimumJournalGrowthBytes = 4'000'000;
    static constexpr std::uint64_t maximumJournalGrowthBytes = 64'000'000;
    static constexpr std::uint64_t journalGrowthShare = 4; // of the document's bytes
    // The steps' bound for a document of `documentBytes`.
    static std::uint64_t journalGrowthBound(std::uint64_t documentBytes);
    // A journal larger than this was not written by this store.
    static constexpr std::uint64_t maximumJournalReadBytes = StateJournal::growthOffset + maximumJournalGrowthBytes;
    static constexpr std::string_view attachedImagesName = "attached-images.json";
    static constexpr std::string_view reviewBatchName = "background-review.json";
    // Where a saved batch that no longer reads as a valid batch is set
    // aside, replacing an older one, so review goes on without it.
    static constexpr std::string_view rejectedReviewBatchName = "background-review.rejected.json";
    // Read bounds: a larger file fails like an unreadable one, naming it.
    // The state document holds at most the pending queue (256,000,000 bytes
    // by the queue's own estimate, which counts six stored bytes for each
    // byte of text), the history and the reviewed list of 2,000 entries
    // each, and a full entry by that same estimate is about 121,000 bytes
    // (3,500 characters of four-byte text, three controls, eight cues): about
    // 740,000,000 bytes, and 60,000,000 more for the result, task memory and
    // business notes. Anything larger was not written by this store.
    // The attached screenshots: four images of the largest size as Base64.
    static constexpr std::uint64_t maximumStateBytes = 800'000'000;
    static constexpr std::uint64_t maximumAttachedImagesBytes = 64'000'000;
    static constexpr std::uint64_t maximumReviewBatchBytes = 8'000'000;
    // A result last analysed longer ago than this keeps only suggestions
    // with a checked guide.
    static constexpr double staleResultSeconds = 604'800;
    // Results saved by this analysis version lost proposals with an empty
    // pattern field; a load recovers them.
    static constexpr std::int64_t patternRecoveryVersion = 10;
    static constexpr std::string_view missingHistoryFailure
        = "Local history is missing but saved workflow copies remain. Nothing has been restored or replaced; "
          "recovery needs to be checked explicitly.";
    static constexpr std::string_view reviewFileFailure
        = "The saved review could not be read. Saved observations have not been replaced.";

    // Opens, and where needed creates, the scope of `serviceURL` and
    // `email`: the scope folder is root/"accounts"/identity with a service
    // URL, else the root itself; `baseDirectory` replaces the storage root.
    // Moves the older layout's files into the first signed-in account that
    // claims them, then reads or creates the privacy key. The store is not
    // writable until a load succeeds. Throws FileError for a file-system
    // failure, DecodingError for an unreadable legacy owner record and
    // AnalysisError for a privacy key of the wrong length; no failure
    // deletes or overwrites a file. `clock` gives every current time of the
    // store's operations; `calls` replaces the system calls (tests) and must
    // outlive the store.
    static std::shared_ptr<LocalStore> open(const std::optional<std::string>& serviceURL,
        const std::optional<std::string>& email, const std::optional<std::filesystem::path>& baseDirectory,
        std::shared_ptr<const Clock> clock, FileCalls* calls = nullptr);

    // The folder name of a scope's history, the same in every version:
    // "personal-openai" without a service URL, else "account-" (signed in)
    // or "signed-out-" and the SHA-256 of the normalised service URL, and
    // for a signed-in owner a line feed and the e-mail, trimmed and
    // lower-cased. A blank e-mail counts as none.
    static std::string identity(const std::optional<std::string>& serviceURL, const std::optional<std::string>& email);
    // The service URL as the identity hashes it: trimmed, scheme and host
    // in lower case, escapes of characters a host holds as they stand
    // decoded, a path of "/" dropped, an empty port dropped and port 443
    // with "https"; the text exactly as given when it does not parse as
    // RFC 3986. Every way of writing an address that the service
    // configuration accepts gives the same text as its checked address.
    static std::string normalizedServiceURL(std::string_view serviceURL);

    LocalStore(Token, std::shared_ptr<const Clock> clock, FileCalls* calls);
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const std::filesystem::path& directory() const { return m_directory; }
    const std::string& scopeIdentity() const { return m_scopeIdentity; }
    // The identity whose saved workflows this scope took over with the older
    // layout's history: the personal one for the account that claimed it.
    const std::optional<std::string>& adoptedIdentity() const { return m_adoptedIdentity; }
    // The 32-byte key of this scope's e-mail pseudonyms.
    Privacy::EmailScopeKey redactionScopeKey() const { return m_redactionScopeKey; }

    std::filesystem::path file() const;
    AnalysisResponseCache analysisCache() const;
    AnalysisResponseCache setupCache() const;
    EvidenceLedger evidenceLedger() const;
    std::filesystem::path savedWorkflowsFile() const;
    std::filesystem::path previousWorkflowsFile() const;
    // The verified copies of this scope's saved workflows, with the store's
    // files and clock; for work on the storage queue.
    WorkflowSnapshotStore workflowSnapshots() const;

    const Clock& clock() const { return *m_clock; }
    const LocalFiles& files() const { return m_files; }

    // Whether saves are allowed: true only while the scope has been loaded
    // cleanly. Read on the storage queue.
    bool isWritable();

    // True on the storage queue's thread.
    bool isOnStorageQueue() const { return m_storageQueue.isCurrent(); }
    // Runs `job` on the storage queue and returns its value or rethrows its
    // error: inline when already on the queue, else the caller waits.
    template <class Job>
    auto onStorageQueue(Job job) -> std::invoke_result_t<Job&>
    {
        return m_storageQueue.sync(std::move(job));
    }
    // Queues `job` behind all file work already queued and returns at once.
    // For work that reports its own outcome: the queued capture write
    // (through a LocalStoreWrite) and the model's load of the history.
    void enqueueOnStorageQueue(Closure job) { m_storageQueue.async(std::move(job)); }
    // The writable flag itself, for the operations that run on the storage
    // queue; a logic error anywhere else.
    bool writable() const;
    void setWritable(bool writable);
    // Turns the store read-only after a write of a loaded scope failed with
    // `failure`: every later refusal gives that failure again rather than the
    // not-loaded message, which would send the user to restore sound files.
    // A store that was read-only already keeps its reason.
    void stopWritingAfter(std::exception_ptr failure);

    // Every operation below runs on the storage queue: inline when called
    // there, else the caller waits for it.

    // Reads and verifies every file of the scope, reconciles the queue and
    // prunes what no kept observation needs; the store becomes writable only
    // when all of it succeeded. Writes none of the scope's own files. Any
    // failure leaves the store read-only.
    LoadedScope loadAndImages();
    SavedState load();
    // Writes the state document from a copy of `state`, streamed from the
    // observations' stored bytes; `state` itself never changes.
    void save(const SavedState& state);
    // Like `save`, unless the scope's files already hold `state` (the
    // document last written whole or read by the load without a journal, or
    // the journal on it): then nothing is written, not even the journal's fold, and the
    // store's writability is not asked. Returns whether it wrote.
    bool saveIfChanged(const SavedState& state);
    // Queues the write of `state` and then, when it succeeded and images are
    // given, `saveAutomaticImages`; returns at once. A state that differs
    // from the document last written whole only by entries replaced in
    // place and properties that the saved-workflow copies do not hold (a
    // capture merged into the newest observation) is written to the
    // journal, within its bounds; any other is written like `save`, which
    // folds the journal in. Either way it is on disk when the write
    // completes. Any failure makes the store read-only before the write
    // completes with it.
    LocalStoreWrite enqueueCapture(SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages);
    // The same, also giving the write's place.
    QueuedCapture enqueuePlacedCapture(SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages);
    // Queues the write of the state the capture write at `after` wrote, with
    // `changes` applied, as enqueueCapture would write that state, when
    // nothing was queued on the storage queue since it. Otherwise queues
    // nothing, leaves `automaticImages` as they were and gives none.
    std::optional<QueuedCapture> enqueueCaptureChanges(
        std::uint64_t after, CaptureChanges changes, std::optional<std::vector<AnalysisImage>>& automaticImages);
    // Queues the write of `state` as a capture's and returns at once, for a
    // state that must be on disk before what follows it is done: the caller
    // goes on when the write completes. A failure leaves the writable flag
    // as `save` leaves it.
    LocalStoreWrite enqueueSave(SavedState state);
    // Queues the writing of the journalled state as a whole document, and
    // the journal's removal; returns at once. For a pause or the end of the
    // session. Nothing is lost when it fails: the journal stays, and the
    // next capture writes the whole document.
    LocalStoreWrite foldJournal();
    // The screenshots attached by the user, as stored; a failure makes the
    // store read-only.
    std::vector<AnalysisImage> loadImages();
    void saveImages(const std::vector<AnalysisImage>& images);
    // The in-flight review batch, verified, or none; a failure makes the
    // store read-only.
    std::optional<BackgroundReviewBatch> loadBackgroundReviewBatch();
    // Replaces the batch, or removes it when none is given. A damaged batch
    // on disk is never overwritten or removed: it makes the store read-only.
    void saveBackgroundReviewBatch(const std::optional<BackgroundReviewBatch>& batch);
    // Removes the scope's history files, the saved-workflow copies first and
    // the state document last, the caches and the evidence ledger; the
    // privacy key stays, so pseudonyms survive. The first failure stops it
    // and what was removed stays removed.
    void deleteHistory();
    // One verified saved-workflow copy, the previous one or the current one,
    // or none when it is not there; for an explicit recovery after the
    // missing-history message. Leaves the writable flag alone.
    std::optional<SavedWorkflowSnapshot> loadWorkflowRecovery(bool previous);

    // The stored frames with their bytes, verified and pruned at the
    // clock's time, without those whose files are gone; any failure makes
    // the store read-only.
    std::vector<AnalysisImage> loadAutomaticImages();
    // Keeps the pruned `images`: writes the files not yet present, then the
    // manifest, then removes the files no frame names. Stored files that
    // turn out unsound make the store read-only.
    void saveAutomaticImages(const std::vector<AnalysisImage>& images);

private:
    void requireStorageQueue() const;
    void requireWritable() const;
    // Runs `read` on the storage queue; any failure makes the store
    // read-only: nothing read unsoundly may be replaced later.
    template <class Read>
    auto readOnStorageQueue(Read read) -> std::invoke_result_t<Read&>
    {
        return onStorageQueue([this, &read] {
            try {
                return read();
            } catch (...) {
                m_writable = false;
                throw;
            }
        });
    }

    std::filesystem::path attachedImagesFile() const;
    std::filesystem::path reviewBatchFile() const;
    // `unjournalledIdentity` is set to the document's identity when no journal
    // applied to it; `staleJournal` when the journal beside it is one of the
    // document before, all of whose captures it holds.
    std::optional<SavedState> decodedState(Date now, std::optional<std::string>& journalNotice,
        std::optional<StateDocumentIdentity>& unjournalledIdentity, bool& staleJournal) const;
    std::vector<AnalysisImage> decodedAttachedImages() const;
    std::optional<BackgroundReviewBatch> decodedReviewBatch() const;
    LoadedScope loadScope();
    // The document as last written whole, which a journal names, and the
    // state the journal on disk describes, if one was written since.
    struct WrittenState {
        // The document with the journal's steps applied: its lists and queued
        // ids are where the steps left them, its other properties the
        // document's. The journal's records are changes to it.
        SavedState document;
        StateDocumentIdentity identity;
        // The queue's total of PendingActivityHistory::estimatedEntryBytes.
        std::int64_t pendingEstimate = 0;
        std::optional<SavedState> journalled;
        // Records written to the journal since the document: the next one's
        // number. The first one starts the file afresh.
        std::uint64_t journalRecords = 0;
        // What the last record holds: the journalled state's changes since
        // the document. Kept while `journalled` is.
        SavedState::InPlaceChanges journalledChanges;
        // The capture's properties the journalled state was made from, when
        // it was made from a capture's changes.
        std::shared_ptr<const SavedState> journalledProperties;
        // The steps written since the document, if any.
        std::optional<JournalGrowth> growth;
    };
    // What a capture's changes tell the journal of the state they make, so
    // that it compares only what they can have changed.
    struct KnownChanges {
        // Where the state's lists may differ from the document's.
        std::vector<SavedState::EntryPlace> places;
        // The capture's properties the state was made from.
        std::shared_ptr<const SavedState> properties;
        // The state's properties are the journalled state's, already
        // refreshed, and differ from the document's as the last record says.
        bool journalledProperties = false;
        // The capture grew a list: the places say nothing of the growth.
        bool grew = false;
    };
    std::filesystem::path journalFile() const;
    // Writes a copy of the caller's state, refreshed as every save does.
    void writeState(SavedState state, bool mayJournal, const KnownChanges* known = nullptr);
    // Queues `state`'s write, journalled when it may be, then `saveAutomaticImages`
    // of the images given; any failure turns the store read-only when
    // `readOnlyOnFailure` says so.
    LocalStoreWrite enqueueStateWrite(
        SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages, bool readOnlyOnFailure);
    // Writes `state` as a queued write does, then the images given.
    static UniqueFunction<void(LocalStore&)> wholeStateWrite(
        SavedState state, std::optional<std::vector<AnalysisImage>> automaticImages);
    // The job of a queued write: `writeToStore` writes, then `write`
    // completes. A failure completes it with the error, and turns the store
    // read-only when `readOnlyOnFailure` says so.
    Closure stateWriteJob(UniqueFunction<void(LocalStore&)> writeToStore, bool readOnlyOnFailure, LocalStoreWrite write);
    // Writes the state last written or journalled with `changes` applied,
    // as writeState would write it whole.
    void writeCaptureChanges(CaptureChanges changes);
    // That state. It takes the journalled lists (and the journalled
    // properties when `known` says they are the changes') rather than
    // copying them, so it leaves the store not knowing what the files hold
    // until its write succeeds.
    SavedState writtenStateWith(CaptureChanges changes, const KnownChanges& known);
    // What `changes` tell of the state they make.
    KnownChanges knownChanges(const CaptureChanges& changes) const;
    // Writes `state` to the journal and keeps it, when it may be; false
    // when it must be written whole.
    bool writeJournal(SavedState& state, const KnownChanges* known);
    // The step that brings the document's lists and queued ids to `state`'s
    // into `step`: none when they differ only by entries replaced in place;
    // false when they differ in a way no step tells.
    bool growthSinceDocument(const SavedState& state, std::optional<StateJournal::Step>& step) const;
    // Puts the step and the record into the journal, synced once.
    void writeJournalFile(const std::optional<std::string>& step, const std::string& record);
    // `state`'s changes since the document, compared only where `known`
    // says they can be, when it is given.
    std::optional<SavedState::InPlaceChanges> changesSinceDocument(const SavedState& state, const KnownChanges* known);
    // Whether a save of `state`, refreshed as writeState refreshes it, would
    // write what the files already hold.
    bool holdsWritten(SavedState state);
    void writeWholeState(SavedState state);
    // The journal that applies to the document `document`, or none with
    // the reason in `notice`; a missing journal gives none and no notice.
    // A journal that names an earlier document is told apart by
    // `journalAlreadyIn` once the document is read: `stale` is set to it.
    std::optional<StateJournal> readJournal(std::optional<std::string_view> document,
        std::optional<std::string>& notice, std::optional<StateJournal>& stale) const;
    // Whether everything `journal` holds of the observations is in `state`
    // already, as a later revision or the same: the journal of a document
    // that a whole write replaced, whose removal a crash cut off.
    static bool journalAlreadyIn(const StateJournal& journal, const SavedState& state);
    void removeStaleJournal() const;
    // Moves the journal a load left out aside, for its captures to be
    // recovered; says so in `notice`.
    void setAsideJournal(std::string& notice) const;
    void removeOrphanedTemporaryFiles() const;
    static std::vector<AnalysisImage> imagesFromJsonArray(const nlohmann::json& array);

    struct AutomaticFrame;
    struct AutomaticManifest;
    // The frames of the manifest, verified and pruned. A frame whose file is
    // missing is left out and named in `missing` when it is given, else a
    // missing file fails like an unreadable one.
    std::vector<AnalysisImage> decodedAutomaticImages(std::vector<std::string>* missing = nullptr) const;
    // What a load says of the frames it left out, none when it left none.
    static std::optional<std::string> missingFramesNotice(const std::vector<std::string>& missing);
    std::filesystem::path automaticManifestFile() const;
    std::filesystem::path automaticFolder() const;
    void requireAutomaticDirectory() const;
    // The bytes of a sound image file, or none when nothing is there.
    std::optional<std::string> requireAutomaticImageFile(const std::filesystem::path& file) const;
    std::string automaticFilename(const AnalysisImage& image) const;
    // AnalysisImage::validateAutomatic of frames read from the manifest (and
    // their files when `inFiles`), naming the file a refusal is about.
    void validateStoredFrames(const std::vector<AnalysisImage>& images, bool inFiles) const;
    void prepareAutomaticDirectory() const;
    std::filesystem::path setAsideFolder() const;
    // Moves the screenshot files of a scope whose state document is gone out
    // of the way of the fresh start, which would otherwise empty them.
    void setAsideScreenshots() const;
    void removeExpiredSetAsideScreenshots() const;
    void writeAutomaticImages(const std::vector<AnalysisImage>& images);

    LocalFiles m_files;
    std::shared_ptr<const Clock> m_clock;
    FileCalls* m_calls;
    std::filesystem::path m_directory;
    std::string m_scopeIdentity;
    std::optional<std::string> m_adoptedIdentity;
    std::array<std::uint8_t, 32> m_redactionScopeKey {};
    SerialQueue m_storageQueue;
    bool m_writable = false;
    // The write failure that made a loaded store read-only, if one did.
    std::exception_ptr m_readOnlyCause;
    std::optional<WrittenState> m_written;
};

} // namespace skeinwell
