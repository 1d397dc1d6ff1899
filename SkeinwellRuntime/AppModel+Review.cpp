#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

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

// The recovery of automatic review after a failure belongs to the review
// orchestration, which completes this.
void AppModel::handleBackgroundFailure(const std::exception_ptr&, std::string_view) {}

} // namespace skeinwell
