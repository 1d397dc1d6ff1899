#include "SkeinwellRuntime/AppModel.hpp"

#include <algorithm>
#include <unordered_set>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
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

// An allowance is the service's to renew, never ours to skip.
bool holdsReviewAllowance(const std::optional<BackgroundReviewHold>& hold)
{
    return hold
        && (hold->reason == BackgroundReviewHold::Reason::dailyAllowance
            || hold->reason == BackgroundReviewHold::Reason::monthlyAllowance);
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
    ++m_backgroundGeneration;
    if (m_backgroundTask)
        m_backgroundTask->cancel();
    m_backgroundTask.reset();
    if (m_automaticGuideQueue) {
        cancelSetupResearch();
        m_automaticGuideQueue = false;
    }
    if (m_automaticReviewRunning) {
        ++m_analysisGeneration;
        if (m_analysisTask)
            m_analysisTask->cancel();
        m_analysisTask.reset();
        setIsAnalyzing(false);
        m_automaticReviewRunning = false;
    }
    setBackgroundStatus("");
}

// Whether an automatic review is due is decided by the review
// orchestration, which has nothing to start yet.
void AppModel::scheduleBackgroundAnalysis() {}

std::optional<BackgroundReviewHold> AppModel::reviewHold() const
{
    if (m_isDemo)
        return std::nullopt;
    return BackgroundReviewHold::notice(m_state.backgroundRetryAt, m_state.backgroundHoldCode,
        m_state.backgroundFailureMessage, automaticWorkNow(), m_platform.timeZoneID, m_platform.localeID);
}

void AppModel::handleBackgroundFailure(const std::exception_ptr& error, std::string_view stage)
{
    const std::int64_t failures = m_state.backgroundFailureCount.value_or(0) + 1;
    const BackgroundRecoveryDecision decision
        = BackgroundRecoveryPolicy::decision(error, failures, automaticWorkNow());
    if (decision.kind == BackgroundRecoveryDecision::Kind::cancelled)
        return;
    SavedState state = m_state;
    state.backgroundFailureDiagnostic = BackgroundFailureDiagnostic(error, stage);
    state.backgroundFailureCount = failures;
    if (decision.kind == BackgroundRecoveryDecision::Kind::attention) {
        state.backgroundRetryAt.reset();
        state.backgroundHoldCode.reset();
        state.backgroundNeedsAttention = true;
        state.backgroundFailureMessage = decision.message;
        setState(std::move(state));
        m_automaticFailure = true;
        setBackgroundError(decision.message);
        setBackgroundStatus(std::string(automaticSuggestionsPausedStatus));
    } else {
        state.backgroundRetryAt = decision.retryAt;
        state.backgroundNeedsAttention = false;
        state.backgroundHoldCode = retryHoldCode(error);
        state.backgroundFailureMessage.reset();
        setState(std::move(state));
        m_automaticFailure = false;
        setBackgroundError(std::nullopt);
        const std::optional<BackgroundReviewHold> hold = reviewHold();
        setBackgroundStatus(hold ? hold->message : std::string(automaticReviewWaitingStatus));
    }
    persist();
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
    SavedState state = m_state;
    state.backgroundFailureCount = 0;
    state.backgroundRetryAt.reset();
    state.backgroundNeedsAttention = false;
    state.backgroundFailureMessage.reset();
    state.backgroundHoldCode.reset();
    state.backgroundFailureDiagnostic.reset();
    setState(std::move(state));
    m_automaticFailure = false;
    setBackgroundError(std::nullopt);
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

std::unordered_set<std::string> AppModel::automaticPermittedIDs() const
{
    const std::vector<std::string>& ids
        = m_state.automaticObservationIDs ? *m_state.automaticObservationIDs : std::vector<std::string>();
    return {ids.begin(), ids.end()};
}

bool AppModel::savedBatchIsPermitted(const BackgroundReviewBatch& batch) const
{
    return batch.isPermitted(Text::trimmed(m_modelName), m_store->scopeIdentity(), automaticPermittedIDs(),
        m_exclusions, m_includeScreenshotsAutomatically);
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
    BackgroundReviewBatch batch;
    batch.version = BackgroundReviewBatch::currentVersion;
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    // The window's set is already in ascending byte order.
    batch.newObservationIDs
        = std::vector<std::string>(window->newObservationIDs.begin(), window->newObservationIDs.end());
    batch.model = old.model;
    batch.scopeIdentity = old.scopeIdentity;
    batch.createdAt = old.createdAt;
    batch.taskContext = old.taskContext;
    std::unordered_set<std::string> kept;
    for (const Activity& entry : window->entries)
        kept.insert(entry.id);
    std::ranges::copy_if(old.images, std::back_inserter(batch.images),
        [&kept](const AnalysisImage& image) { return kept.contains(image.observationID); });
    batch.entries = std::move(window->entries);
    batch.validate();
    m_store->saveBackgroundReviewBatch(batch);
    m_backgroundBatch = std::move(batch);
}

} // namespace skeinwell
