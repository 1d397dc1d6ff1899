#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

void AppModel::cancelSetupResearch()
{
    ++m_guideQueueGeneration;
    if (m_guideQueueTask)
        m_guideQueueTask->cancel();
    m_guideQueueTask.reset();
    ++m_setupGeneration;
    // Each cancellation runs after the one before it. There is no running
    // setup job to cancel yet, so a cancellation completes as soon as its
    // turn comes.
    SharedOutcome<void> cancellation;
    if (m_setupCancellationTask && !m_setupCancellationTask->isComplete())
        m_setupCancellationTask->then(
            m_platform.main, [cancellation](SharedOutcome<void>) mutable { cancellation.complete(); });
    else
        cancellation.complete();
    m_setupCancellationTask = std::move(cancellation);
}

} // namespace skeinwell
