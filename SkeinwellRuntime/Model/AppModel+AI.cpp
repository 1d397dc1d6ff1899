#include "SkeinwellRuntime/Model/AppModel.hpp"

#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/RunOnMain.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// Without a prompt a locked keyring reads as nothing stored: for work the
// user did not start that is the AI being unavailable for now, not a
// missing key, so nothing is recorded against the work itself.
[[noreturn]] void failUnreadableSecret(std::string message, bool userStarted)
{
    if (userStarted)
        throw AnalysisError(std::move(message));
    throw AIUnavailableError(std::move(message));
}

} // namespace

// The relay of one service session. Every request first checks, on the GUI
// thread, that the session and the open history scope are still those it
// was made for, so nothing of an ended session reaches a newer account; a
// rejected token ends the session it belongs to, and only that one.
class AppModel::GuardedServiceTransport final : public HttpTransport {
public:
    GuardedServiceTransport(AppModel& model, std::shared_ptr<HttpTransport> relay)
        : m_main(model.m_platform.main),
          m_alive(model.m_liveness.token()),
          m_model(&model),
          m_relay(std::move(relay)),
          m_scope(model.openScopeIdentity()),
          m_generation(model.m_aiSessionGeneration)
    {
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        runOnMain(m_main, stop, [this] {
            if (!m_alive.isAlive())
                throw CancellationError();
            if (!isCurrent())
                throw AnalysisError(std::string(staleSessionMessage));
        });
        try {
            return m_relay->send(request, stop);
        } catch (const AIServiceFailure& failure) {
            if (failure.status() == 401 || failure.status() == 403)
                invalidateIfCurrent();
            throw;
        }
    }

private:
    bool isCurrent() const
    {
        return m_model->openScopeIdentity() == m_scope && m_model->m_aiSessionGeneration == m_generation;
    }

    // Runs even when the request was stopped meanwhile: the rejection came
    // from the service all the same.
    void invalidateIfCurrent()
    {
        try {
            runOnMain(m_main, std::stop_token(), [this] {
                if (m_alive.isAlive() && isCurrent())
                    m_model->invalidateSignin();
            });
        } catch (const CancellationError&) {
            // The application is quitting: no session is left to end.
        }
    }

    MainExecutor& m_main;
    Liveness::Token m_alive;
    AppModel* m_model;
    std::shared_ptr<HttpTransport> m_relay;
    std::optional<std::string> m_scope;
    std::uint64_t m_generation;
};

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
    return m_store->scopeIdentity() == LocalStore::identity(m_serviceURL, m_signedInEmail);
}

AppModel::AIConnection AppModel::aiConnection(bool userStarted)
{
    if (m_isolatedAnalysisRuntime)
        return {IsolatedAnalysisRuntime::placeholderKey, m_isolatedAnalysisRuntime->sharedTransport()};
    if (!m_allowExternalWork)
        throw AnalysisError(std::string(externalAIDisabledMessage));
    if (m_aiConfigurationError)
        std::rethrow_exception(m_aiConfigurationError);
    if (!m_aiService) {
        const std::optional<std::string> key = m_platform.keyring->read(std::string(openAIKeyAccount), userStarted);
        if (!key || key->empty())
            failUnreadableSecret(std::string(missingKeyMessage), userStarted);
        return {*key, nullptr};
    }
    if (!aiIsReady())
        throw AnalysisError(AIServiceConnection::signInMessage);
    const std::optional<std::string> token = m_platform.keyring->read(m_aiService->credentialAccount(), userStarted);
    if (!token || token->empty())
        failUnreadableSecret(AIServiceConnection::signInMessage, userStarted);
    const AIServiceConnection connection = m_aiService->connection(*token);
    // The placeholder is never sent: the relay rebuilds every request with
    // the session token.
    return {std::string(servicePlaceholderKey),
        std::make_shared<GuardedServiceTransport>(
            *this, connection.transport(ServiceNetwork::platform(m_platform.network)))};
}

std::optional<std::string> AppModel::openScopeIdentity() const
{
    return m_store ? std::optional<std::string>(m_store->scopeIdentity()) : std::nullopt;
}

// The address, the token and the open history stay, so the account panel
// offers the sign-in again for the same account.
void AppModel::invalidateSignin()
{
    ++m_signinGeneration;
    ++m_aiSessionGeneration;
    setSignedIn(false);
    setSigninExpiresAt(Date::distantPast);
    if (m_aiService)
        m_platform.settings.remove(m_aiService->credentialAccount() + ".expires");
}

void AppModel::saveKey()
{
    if (!m_allowExternalWork || usesIncludedAI())
        return;
    const std::string key = Text::trimmed(m_apiKey);
    if (key.empty())
        return;
    try {
        m_platform.keyring->write(key, std::string(openAIKeyAccount));
    } catch (const std::exception& failure) {
        setError(std::string(failure.what()));
        return;
    }
    setKeyIsSaved(true);
    setApiKey("");
    setStatus(std::string(keySavedStatus));
}

void AppModel::removeKey()
{
    if (!m_allowExternalWork || usesIncludedAI())
        return;
    stopBackgroundWork();
    cancelAnalysis();
    cancelSetupResearch();
    try {
        m_platform.keyring->remove(std::string(openAIKeyAccount));
    } catch (const std::exception& failure) {
        setError(std::string(failure.what()));
        return;
    }
    setKeyIsSaved(false);
    setApiKey("");
}

// The settings key is written on every assignment: the flag is only a hint
// for the views, and the keyring item stays the truth.
void AppModel::setKeyIsSaved(bool saved)
{
    m_platform.settings.writeBool(keyIsSavedKey, saved);
    if (m_keyIsSaved == saved)
        return;
    m_keyIsSaved = saved;
    Q_EMIT keyIsSavedChanged();
}

void AppModel::setSignedIn(bool signedIn)
{
    if (m_signedIn != signedIn) {
        m_signedIn = signedIn;
        Q_EMIT signedInChanged();
    }
    scheduleReadinessExpiry();
}

void AppModel::setSigninExpiresAt(Date expiresAt)
{
    m_signinExpiresAt = expiresAt;
    scheduleReadinessExpiry();
    refreshAIReadiness();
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
