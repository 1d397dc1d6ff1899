#include "SkeinwellRuntime/AppModel.hpp"

#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"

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

} // namespace skeinwell
