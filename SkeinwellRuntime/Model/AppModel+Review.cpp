#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundFailureReason.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// The hold code a retry is saved under: the service's own failure code, so
// the scheduler can tell a passing condition from an allowance; any other
// failure is a connection to try again.
std::string retryHoldCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AIServiceFailure& failure) {
        return failure.code();
    } catch (...) {
        return "connection_retry";
    }
}

constexpr std::string_view savedReviewNeedsPartsMessage
    = "Your saved review needs to continue in smaller parts. Resume automatic review in Settings.";
// The most characters of every review plan cut for automatic review.
constexpr std::int64_t reviewPlanCharacters = 24'000;

// Holds that pass by themselves: once one has run out, an oversized saved
// batch may be cut down without asking the user.
bool isTransientHoldCode(std::string_view code)
{
    return code == "service_busy" || code == "rate_limit_exceeded" || code == "request_in_progress"
        || code == "connection_unavailable" || code == "connection_retry";
}

// The task context a new batch carries. Redacted first, so no cut splits a
// secret before redaction sees it; then what a review sends at most, and
// what a batch may hold, cut on a character boundary. An unbounded context
// would fail every new batch for good.
std::string reviewBatchTaskContext(std::string_view context)
{
    static constexpr std::size_t sentCharacters = 6'000;
    std::string text = Text::graphemePrefix(Privacy::redact(context), sentCharacters);
    if (text.size() > BackgroundReviewBatch::maximumTaskContextBytes) {
        std::size_t end = BackgroundReviewBatch::maximumTaskContextBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
    }
    return text;
}

// The batch of one review window, as every batch is cut: the window's
// entries with its new observations (its set is already in ascending byte
// order), for `model` and `scope` as of `createdAt`.
BackgroundReviewBatch batchOfWindow(AutomaticReviewWindow::Window window, std::string model, std::string scope,
    Date createdAt, std::vector<AnalysisImage> images, std::string taskContext)
{
    BackgroundReviewBatch batch;
    batch.version = BackgroundReviewBatch::currentVersion;
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    batch.newObservationIDs = std::vector<std::string>(window.newObservationIDs.begin(), window.newObservationIDs.end());
    batch.model = std::move(model);
    batch.scopeIdentity = std::move(scope);
    batch.createdAt = createdAt;
    batch.entries = std::move(window.entries);
    batch.images = std::move(images);
    batch.taskContext = std::move(taskContext);
    return batch;
}

// An allowance is the service's to renew, never ours to skip.
bool holdsReviewAllowance(const std::optional<BackgroundReviewHold>& hold)
{
    return hold
        && (hold->reason == BackgroundReviewHold::Reason::dailyAllowance
            || hold->reason == BackgroundReviewHold::Reason::monthlyAllowance);
}

// The host requests are relayed through, "" when they go straight to OpenAI
// (whose transport names its own host).
std::string relayHost(const std::optional<AIServiceConfiguration>& service)
{
    const std::optional<Url> address = service ? Url::parse(service->baseURL()) : std::nullopt;
    return address && address->host ? *address->host : std::string();
}

} // namespace

void AppModel::cancelAnalysis()
{
    ++m_analysisGeneration;
    if (m_analysisTask)
        m_analysisTask->cancel();
    m_analysisTask.reset();
    setIsAnalyzing(false);
    m_automaticReviewRunning = false;
    setStatus(std::string(analysisCancelledStatus));
}

void AppModel::stopBackgroundWork()
{
    if (m_automaticGuideQueue) {
        cancelSetupResearch();
        m_automaticGuideQueue = false;
    }
    stopAutomaticReview();
}

void AppModel::stopAutomaticReview()
{
    ++m_backgroundGeneration;
    if (m_backgroundTask)
        m_backgroundTask->cancel();
    m_backgroundTask.reset();
    // An automatic review ends as any cancelled review does, so its progress
    // text does not stay behind.
    if (m_automaticReviewRunning)
        cancelAnalysis();
    setBackgroundStatus("");
}

void AppModel::scheduleBackgroundAnalysis() { scheduleBackgroundAnalysis(false); }

// `holdExpired` is set on the pass that follows the write of a hold that ran
// out: only that pass may cut an oversized saved batch down unasked.
void AppModel::scheduleBackgroundAnalysis(bool holdExpired)
{
    const StallMonitor::Task stallTask("review scheduler");
    if ((!m_allowExternalWork && !m_isolatedAnalysisRuntime) || !m_automaticSuggestions || !m_isWatching
        || !aiIsReady() || m_reviewWrite)
        return;
    // Said once; each pass only looks, without a prompt, whether the keyring
    // answers again (one that stopped answering sends no signal when it
    // recovers).
    if (m_keyringWait)
        return checkKeyring(false);
    if (m_state.backgroundNeedsAttention.value_or(false)) {
        m_automaticFailure = true;
        return;
    }
    const Date now = automaticWorkNow();
    if (m_state.backgroundRetryAt) {
        if (now < *m_state.backgroundRetryAt)
            return;
        SavedState state = m_state;
        if (BackgroundAnalysisPolicy::shouldResetDailyFailureCount(
                *state.backgroundRetryAt, state.backgroundHoldCode, state.backgroundFailureMessage, now)) {
            state.backgroundFailureCount = 0;
            holdExpired = true;
        } else {
            holdExpired = isTransientHoldCode(state.backgroundHoldCode.value_or(""));
        }
        state.backgroundRetryAt.reset();
        state.backgroundHoldCode.reset();
        state.backgroundFailureMessage.reset();
        setState(std::move(state));
        clearBackgroundNotice();
        if (!m_store)
            return;
        // The hold's end is on disk before anything is sent; a failed write
        // pauses observation instead.
        return awaitReviewWrite(m_store->enqueueSave(m_state), holdExpired,
            [this](const std::exception_ptr& failure) { reportSaveFailure(failure); });
    }
    if (!m_automaticSuggestions || !m_isWatching || m_isDemo || m_isAnalyzing || m_isRemovingData || m_setupWaiters > 0
        || m_automaticFailure || !aiIsReady() || !m_store)
        return;
    // Starting the automatic guide queue while it runs would cancel it and
    // start it again on every tick, so it never got past its first guide.
    const auto startAutomaticGuides = [this] {
        if (!(m_automaticGuideQueue && m_guideQueueTask))
            queueBuildGuides(true);
    };
    // A window cut on a worker is cut as a pass at that time cut it.
    Date cutAt = now;
    std::optional<WrittenCut> written;
    try {
        if (m_backgroundBatch) {
            // A batch just cut passed every check below when it was cut.
            if (std::optional<AnalysisPlan> plan = planOfUnchangedCut())
                return sendSavedReviewBatch(std::move(plan));
            if (!savedBatchIsPermitted(*m_backgroundBatch))
                removeSavedReviewBatch();
            const std::optional<BackgroundReviewCheckpoint>& checkpoint = m_state.backgroundReviewCheckpoint;
            if (m_backgroundBatch
                && (m_backgroundBatch->entries.empty()
                    || (checkpoint && std::ranges::all_of(m_backgroundBatch->entries, [&](const Activity& entry) {
                           return checkpoint->isReviewed(entry);
                       }))))
                removeSavedReviewBatch();
            clearDeferredReviewBatchIfNeeded();
            if (m_backgroundBatch && !m_backgroundBatch->windowVersion
                && AutomaticReviewWindow::requiresPartition(m_backgroundBatch->entries,
                    AutomaticReviewWindow::maximumBytes, AutomaticReviewWindow::maximumNewObservations)) {
                if (!holdExpired) {
                    m_state.backgroundNeedsAttention = true;
                    m_state.backgroundFailureMessage = std::string(savedReviewNeedsPartsMessage);
                    publishState();
                    m_automaticFailure = true;
                    setBackgroundError(std::string(savedReviewNeedsPartsMessage));
                    persistAside();
                    return;
                }
                partitionSavedReview();
            }
            // A saved batch is resumed without the pause between windows.
            if (m_backgroundBatch)
                return sendSavedReviewBatch();
        }

        const Date lastAttempt = m_state.backgroundLastReviewAttemptAt.value_or(Date::distantPast);
        if (now.seconds - lastAttempt.seconds < BackgroundAnalysisPolicy::preparationInterval) {
            if (m_state.pendingActivities && m_state.pendingActivities->empty())
                startAutomaticGuides();
            return;
        }
        const std::string model = Text::trimmed(m_modelName);
        const std::string scope = m_store->scopeIdentity();
        std::optional<QueueCut> cut = queueCut(model, scope, now);
        if (!cut)
            return; // the pass runs again once the cut is in
        cutAt = cut->at;
        std::optional<AutomaticReviewWindow::Window>& window = cut->window;
        if (!window) {
            startAutomaticGuides();
            return;
        }
        if (!BackgroundAnalysisPolicy::shouldBegin(window->entries, lastAttempt, cutAt) || !cut->worthReview)
            return;
        std::vector<AnalysisImage> images;
        if (m_includeScreenshotsAutomatically) {
            const ObservationIDViews permitted = automaticPermittedIDs(m_state, window->entries);
            images = AutomaticScreenshotPolicy::select(m_automaticImages, window->entries,
                AutomaticScreenshotPolicy::IDSet(permitted.begin(), permitted.end()),
                BackgroundReviewBatch::maximumImages,
                AutomaticScreenshotPolicy::IDSet(window->newObservationIDs.begin(), window->newObservationIDs.end()));
        }
        std::string taskContext;
        if (m_state.taskMemory)
            taskContext = reviewBatchTaskContext(m_state.taskMemory->context(window->entries));
        m_backgroundBatch
            = batchOfWindow(std::move(*window), model, scope, cutAt, std::move(images), std::move(taskContext));
        written = WrittenCut{{0, m_exclusions, model, scope}, m_includeScreenshotsAutomatically, std::move(*cut->plan)};
    } catch (...) {
        return handleBackgroundFailure(std::current_exception(), "review");
    }
    // The batch is checked and written on the storage queue, where a write
    // queued before it no longer holds up the GUI thread. It stays in the
    // model meanwhile, so whatever drops it (a removed observation, another
    // model) drops it from disk too, by a removal queued behind its write.
    const LocalStoreWrite batchWrite = queueReviewBatchSave(*m_backgroundBatch);
    // Recorded in place and written as a capture is: the whole state may be
    // tens of megabytes.
    // The batch goes out once it and the attempt that cut it are on disk,
    // as a resumed one. A failed write is reported as a failed review; a
    // batch that was never written is no attempt.
    const std::optional<Date> earlierAttempt = m_state.backgroundLastReviewAttemptAt;
    m_state.backgroundLastReviewAttemptAt = cutAt;
    awaitReviewWrite(bothWritten(batchWrite, m_store->enqueueSave(m_state)), false,
        [this, batchWrite, earlierAttempt](const std::exception_ptr& failure) {
            if (hasFailed(batchWrite)) {
                m_backgroundBatch.reset();
                m_state.backgroundLastReviewAttemptAt = earlierAttempt;
            }
            handleBackgroundFailure(failure, "review");
        });
    publishState();
    written->inputs.stateRevision = m_stateRevision;
    m_writtenCut = std::move(written);
}

std::optional<AnalysisPlan> AppModel::planOfUnchangedCut()
{
    std::optional<WrittenCut> written = std::exchange(m_writtenCut, std::nullopt);
    if (!written || written->includeImages != m_includeScreenshotsAutomatically
        || written->inputs
            != QueueCutInputs{m_stateRevision, m_exclusions, Text::trimmed(m_modelName), m_store->scopeIdentity()})
        return std::nullopt;
    return std::move(written->plan);
}

LocalStoreWrite AppModel::queueReviewBatchSave(BackgroundReviewBatch batch)
{
    LocalStoreWrite write;
    m_store->enqueueOnStorageQueue([store = m_store, batch = std::move(batch), write]() mutable {
        write.completeWith([&] { store->saveBackgroundReviewBatch(batch); });
    });
    return write;
}

// The storage queue runs its jobs in order, so `second`, queued after
// `first`, is complete by the time a job queued after both runs. The first
// failure is the one reported.
LocalStoreWrite AppModel::bothWritten(const LocalStoreWrite& first, const LocalStoreWrite& second)
{
    LocalStoreWrite both;
    m_store->enqueueOnStorageQueue([first, second, both]() mutable {
        both.completeWith([&] {
            first.get();
            second.get();
        });
    });
    return both;
}

bool AppModel::hasFailed(const LocalStoreWrite& write)
{
    try {
        write.get();
    } catch (...) {
        return true;
    }
    return false;
}

// The scheduler does nothing until `write` is on disk, then runs again; a
// failed write goes to `failed` instead.
void AppModel::awaitReviewWrite(
    const LocalStoreWrite& write, bool holdExpired, std::function<void(const std::exception_ptr&)> failed)
{
    m_reviewWrite = write;
    holdStoreWrite(write);
    write.then(m_platform.main,
        [this, token = m_liveness.token(), store = m_store, holdExpired, failed = std::move(failed)](
            SharedOutcome<void> outcome) {
            if (!token.isAlive())
                return;
            m_reviewWrite.reset();
            // Another scope's history was opened meanwhile.
            if (store != m_store)
                return;
            try {
                outcome.get();
            } catch (...) {
                return failed(std::current_exception());
            }
            scheduleBackgroundAnalysis(holdExpired);
        });
}

// A queue longer than a pass walks for itself travels with its walk to a
// worker, which walks it (answering the exclusion terms and asking the
// checkpoint for each observation it has not seen) and cuts the window,
// from the lists as they are when it leaves. The pass runs again when the
// walk is back and takes the cut only while the state, the terms, the model
// and the scope are those it was cut from: otherwise the walk, which kept
// its answers, goes out again. The pass that takes it acts at the time it
// was cut, so its window is the one a pass at that time cut.
std::optional<AppModel::QueueCut> AppModel::queueCut(const std::string& model, const std::string& scope, Date now)
{
    if (!m_reviewQueueWalk)
        return std::nullopt; // away on a worker: its pass comes when it is back
    QueueCutInputs inputs{m_stateRevision, m_exclusions, model, scope};
    if (std::optional<QueueCutAside> aside = std::exchange(m_queueCutAside, std::nullopt);
        aside && aside->inputs == inputs) {
        if (aside->failure)
            std::rethrow_exception(aside->failure);
        return std::move(aside->cut);
    }
    if (!m_state.automaticObservationIDs || m_state.automaticObservationIDs->size() <= ReviewQueueWalk::answeredInPass)
        return cutQueue(*m_reviewQueueWalk, m_state, inputs, now);
    cutQueueAside(std::move(inputs), now);
    return std::nullopt;
}

// The plan redacts and compresses the whole window, tens of milliseconds
// for a full one: it goes where the cut is worked out.
AppModel::QueueCut AppModel::cutQueue(
    ReviewQueueWalk& walk, const SavedState& state, const QueueCutInputs& inputs, Date now)
{
    QueueCut cut{
        now, walk.firstWindow(state, inputs.stateRevision, inputs.terms, inputs.model, inputs.scope, now), {}, false};
    if (cut.window) {
        cut.plan.emplace(cut.window->entries, reviewPlanCharacters, "");
        cut.worthReview = cut.plan->workCount() >= 2;
    }
    return cut;
}

void AppModel::cutQueueAside(QueueCutInputs inputs, Date now)
{
    // What the walk and the cut read. The lists' entries are shared and
    // never change, so the copies cost a reference each.
    SavedState lists;
    lists.reviewedActivities = m_state.reviewedActivities;
    lists.pendingActivities = m_state.pendingActivities;
    lists.automaticObservationIDs = m_state.automaticObservationIDs;
    lists.backgroundReviewCheckpoint = m_state.backgroundReviewCheckpoint;
    lists.backgroundLastReviewedTimestamp = m_state.backgroundLastReviewedTimestamp;
    struct Walked {
        std::unique_ptr<ReviewQueueWalk> walk;
        QueueCutAside cut;
    };
    auto walked = m_platform.workers.submit([walk = std::move(m_reviewQueueWalk), lists = std::move(lists),
                                                inputs = std::move(inputs), now](std::stop_token) mutable {
        auto back
            = std::make_shared<Walked>(Walked{std::move(walk), {std::move(inputs), {now, std::nullopt, {}, false}, {}}});
        try {
            back->cut.cut = cutQueue(*back->walk, lists, back->cut.inputs, now);
        } catch (...) {
            back->cut.failure = std::current_exception();
        }
        return back;
    });
    walked.outcome().then(
        m_platform.main, [this, token = m_liveness.token()](SharedOutcome<std::shared_ptr<Walked>> outcome) {
            if (!token.isAlive())
                return;
            std::shared_ptr<Walked> back;
            try {
                back = outcome.get();
            } catch (...) {
                // Cancelled at quit, or out of memory: the next tick walks
                // afresh.
                m_reviewQueueWalk = std::make_unique<ReviewQueueWalk>();
                return;
            }
            m_reviewQueueWalk = std::move(back->walk);
            // Only the pass it starts may take the cut: a later one runs at
            // a time that may close further visits, and cuts afresh.
            m_queueCutAside = std::move(back->cut);
            scheduleBackgroundAnalysis();
            m_queueCutAside.reset();
        });
}

void AppModel::sendSavedReviewBatch(std::optional<AnalysisPlan> plan)
{
    if (!plan)
        plan.emplace(m_backgroundBatch->entries, reviewPlanCharacters, "");
    // The run refuses such a batch, and while a batch is saved no new window
    // is cut: kept, it would stop automatic review for good.
    if (plan->workCount() < 2) {
        try {
            removeSavedReviewBatch();
        } catch (...) {
            handleBackgroundFailure(std::current_exception(), "review");
        }
        return;
    }
    analyze(*plan, m_backgroundBatch->images, true, m_backgroundBatch->taskContext);
}

std::optional<BackgroundReviewHold> AppModel::reviewHold() const
{
    if (m_isDemo)
        return std::nullopt;
    return BackgroundReviewHold::notice(m_state.backgroundRetryAt, m_state.backgroundHoldCode,
        m_state.backgroundFailureMessage, automaticWorkNow(), m_platform.timeZoneID, m_platform.localeID);
}

void AppModel::handleBackgroundFailure(const std::exception_ptr& error, std::string_view stage)
{
    // The AI could not be used, through no fault of the work: nothing is
    // counted or saved. A keyring that cannot be read is waited for; an
    // ended session shows in the account panel until the owner signs in.
    if (const std::optional<AIUnavailableError> unavailable = errorAs<AIUnavailableError>(error)) {
        if (unavailable->waitsForKeyring())
            return waitForKeyring(*unavailable);
        if (unavailable->reason() == AIUnavailableError::Reason::signedOut)
            return;
    }
    const std::int64_t failures = m_state.backgroundFailureCount.value_or(0) + 1;
    const BackgroundRecoveryDecision decision = BackgroundRecoveryPolicy::decision(error, failures, automaticWorkNow());
    if (decision.kind == BackgroundRecoveryDecision::Kind::cancelled)
        return;
    // Recorded in place: a copy of the whole state, tens of megabytes on a
    // full history, is what made a failed send stall the GUI thread.
    m_state.backgroundFailureDiagnostic = BackgroundFailureDiagnostic(error, stage);
    m_state.backgroundFailureCount = failures;
    setBackgroundFailureReason(BackgroundFailureReason::of(error, relayHost(m_aiService)));
    if (decision.kind == BackgroundRecoveryDecision::Kind::attention) {
        m_state.backgroundRetryAt.reset();
        m_state.backgroundHoldCode.reset();
        m_state.backgroundNeedsAttention = true;
        m_state.backgroundFailureMessage = decision.message;
        publishState();
        m_automaticFailure = true;
        setBackgroundError(decision.message);
        setBackgroundStatus(std::string(automaticSuggestionsPausedStatus));
    } else {
        m_state.backgroundRetryAt = decision.retryAt;
        m_state.backgroundNeedsAttention = false;
        m_state.backgroundHoldCode = retryHoldCode(error);
        m_state.backgroundFailureMessage.reset();
        publishState();
        m_automaticFailure = false;
        setBackgroundError(std::nullopt);
        const std::optional<BackgroundReviewHold> hold = reviewHold();
        setBackgroundStatus(hold ? hold->message : std::string(automaticReviewWaitingStatus));
    }
    persistAside();
}

void AppModel::resetBackgroundRecovery(bool allowAttentionReset)
{
    if (holdsReviewAllowance(reviewHold()))
        return;
    if (!allowAttentionReset) {
        if (m_state.backgroundNeedsAttention.value_or(false)) {
            m_automaticFailure = true;
            setBackgroundError(m_state.backgroundFailureMessage.value_or(std::string(automaticReviewAttention)));
            return;
        }
        if (m_state.backgroundRetryAt)
            return;
    }
    // Callers save the state.
    m_state.backgroundFailureCount = 0;
    m_state.backgroundRetryAt.reset();
    m_state.backgroundNeedsAttention = false;
    m_state.backgroundFailureMessage.reset();
    m_state.backgroundHoldCode.reset();
    m_state.backgroundFailureDiagnostic.reset();
    publishState();
    clearBackgroundNotice();
}

void AppModel::clearBackgroundNotice()
{
    m_automaticFailure = false;
    setBackgroundError(std::nullopt);
    setBackgroundFailureReason(std::nullopt);
    setBackgroundStatus("");
}

std::optional<BackgroundReviewHold> AppModel::automaticReviewHold() const
{
    if (!m_automaticSuggestions)
        return std::nullopt;
    return reviewHold();
}

bool AppModel::canResumeAutomaticReview() const { return aiIsReady() && !m_isAnalyzing && m_setupWaiters < 1; }

void AppModel::resumeAutomaticReview()
{
    if (!canResumeAutomaticReview() || holdsReviewAllowance(reviewHold()))
        return;
    // The owner is here to answer the keyring's unlock prompt; the review
    // resumes once the key could be read.
    if (m_keyringWait)
        return checkKeyring(true);
    try {
        partitionSavedReview();
    } catch (...) {
        handleBackgroundFailure(std::current_exception(), "review");
        return;
    }
    resetBackgroundRecovery(true);
    persist();
    scheduleBackgroundAnalysis();
}

// A window holds a few dozen observations and the queue tens of thousands
// of ids: one pass over the ids finds the window's, without a set of all
// of them.
ObservationIDViews AppModel::automaticPermittedIDs(const SavedState& state, std::span<const Activity> entries)
{
    ObservationIDViews permitted;
    if (!state.automaticObservationIDs)
        return permitted;
    std::unordered_set<std::string_view> asked;
    for (const Activity& entry : entries)
        asked.insert(entry.id);
    for (const std::string& id : *state.automaticObservationIDs)
        if (asked.contains(id))
            permitted.insert(id);
    return permitted;
}

bool AppModel::savedBatchIsPermitted(const BackgroundReviewBatch& batch) const
{
    return batch.isPermitted(Text::trimmed(m_modelName), m_store->scopeIdentity(),
        automaticPermittedIDs(m_state, batch.entries), m_exclusions, m_includeScreenshotsAutomatically);
}

void AppModel::removeSavedReviewBatch()
{
    m_store->saveBackgroundReviewBatch(std::nullopt);
    m_backgroundBatch.reset();
}

bool AppModel::clearDeferredReviewBatchIfNeeded()
{
    if (!m_store || !m_backgroundBatch
        || m_backgroundBatch->windowVersion != BackgroundReviewBatch::currentWindowVersion
        || !m_state.backgroundReviewCheckpoint)
        return false;
    const BackgroundReviewBatch& batch = *m_backgroundBatch;
    if (!savedBatchIsPermitted(batch))
        return false;
    batch.validate();
    const std::vector<std::string> newIDs = batch.newObservationIDs.value_or(std::vector<std::string>());
    const std::unordered_set<std::string> fresh(newIDs.begin(), newIDs.end());
    bool anyNew = false;
    for (const Activity& entry : batch.entries) {
        if (!fresh.contains(entry.id))
            continue;
        anyNew = true;
        // Deferred for the model the batch was cut for: a batch whose model
        // no longer matches was refused above.
        if (!m_state.backgroundReviewCheckpoint->isDeferred(
                entry, batch.model, m_store->scopeIdentity(), AnalysisAPI::analysisVersion))
            return false;
    }
    if (!anyNew)
        return false;
    removeSavedReviewBatch();
    return true;
}

void AppModel::partitionSavedReview()
{
    if (!m_store || !m_backgroundBatch || m_backgroundBatch->windowVersion
        || !AutomaticReviewWindow::requiresPartition(m_backgroundBatch->entries, AutomaticReviewWindow::maximumBytes,
            AutomaticReviewWindow::maximumNewObservations))
        return;
    const BackgroundReviewBatch& old = *m_backgroundBatch;
    if (!savedBatchIsPermitted(old)) {
        removeSavedReviewBatch();
        return;
    }
    std::vector<Activity> pending;
    for (const Activity& entry : old.entries)
        if (!m_state.backgroundReviewCheckpoint || !m_state.backgroundReviewCheckpoint->isReviewed(entry))
            pending.push_back(entry);
    std::optional<AutomaticReviewWindow::Window> window
        = AutomaticReviewWindow::firstAnalyzableWindow(pending, old.entries, AutomaticReviewWindow::maximumBytes,
            AutomaticReviewWindow::maximumNewObservations, std::nullopt, std::nullopt);
    if (!window) {
        removeSavedReviewBatch();
        return;
    }
    std::unordered_set<std::string> kept;
    for (const Activity& entry : window->entries)
        kept.insert(entry.id);
    std::vector<AnalysisImage> images;
    std::ranges::copy_if(old.images, std::back_inserter(images),
        [&kept](const AnalysisImage& image) { return kept.contains(image.observationID); });
    BackgroundReviewBatch batch
        = batchOfWindow(std::move(*window), old.model, old.scopeIdentity, old.createdAt, std::move(images), old.taskContext);
    batch.validate();
    m_store->saveBackgroundReviewBatch(batch);
    m_backgroundBatch = std::move(batch);
}

} // namespace skeinwell
