#include "SkeinwellRuntime/AppModel.hpp"

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

bool AppModel::usesIncludedAI() const
{
    if (m_aiService || m_aiConfigurationError)
        return true;
    return m_isolatedAnalysisRuntime && m_isolatedAnalysisRuntime->playsService();
}

bool AppModel::aiIsReady() const
{
    if (m_isolatedAnalysisRuntime)
        return true;
    if (!m_allowExternalWork)
        return false;
    if (!m_aiService)
        return !m_aiConfigurationError && m_keyIsSaved;
    if (!m_signedIn || m_signinBusy)
        return false;
    if (m_signinExpiresAt <= m_platform.clock.now())
        return false;
    if (!m_store)
        return false;
    return m_store->scopeIdentity() == LocalStore::identity(m_aiService->baseURL(), m_signedInEmail);
}

// Readiness is derived, so its signal follows the values it reads: each of
// them announces its own changes, and the session's expiry, which nothing
// announces, has a timer of its own.
void AppModel::watchAIReadiness()
{
    m_aiIsReady = aiIsReady();
    for (const auto signal : {&AppModel::signedInChanged, &AppModel::signinBusyChanged, &AppModel::keyIsSavedChanged,
             &AppModel::storeChanged, &AppModel::signedInEmailChanged})
        connect(this, signal, this, &AppModel::refreshAIReadiness);
    scheduleReadinessExpiry();
}

void AppModel::refreshAIReadiness()
{
    const bool ready = aiIsReady();
    if (ready == m_aiIsReady)
        return;
    m_aiIsReady = ready;
    Q_EMIT aiIsReadyChanged();
}

void AppModel::scheduleReadinessExpiry()
{
    m_readinessExpiry.cancel();
    m_readinessExpiry = TimerHandle();
    if (!m_aiService || !m_signedIn)
        return;
    const double left = m_signinExpiresAt - m_platform.clock.now();
    if (left <= 0)
        return;
    // The timer counts uptime while the expiry is wall time: after a sleep
    // it may fire early, and then waits again for what is left.
    m_readinessExpiry = m_platform.main.postAfter(left, [this, alive = m_liveness.token()] {
        if (!alive.isAlive())
            return;
        refreshAIReadiness();
        scheduleReadinessExpiry();
    });
}

} // namespace skeinwell
