#include "SkeinwellRuntime/Model/AppModel.hpp"

#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/RunOnMain.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellRuntime/Model/DetachedCall.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// Whatever the keyring failed with, as the AI being unavailable: nothing is
// wrong with the work that asked. A user who dismissed the unlock prompt
// is told the keyring is locked, not that no key is saved; a keyring that
// cannot be reached keeps its own message for the user, and automatic work
// says what it waits for.
[[noreturn]] void failKeyringRead(const std::exception_ptr& failure, bool service, bool userStarted)
{
    if (errorAs<KeyringLockedError>(failure))
        throw AIUnavailableError(AIUnavailableError::Reason::keyringLocked,
            std::string(service ? AppModel::keyringLockedSigninMessage : AppModel::keyringLockedKeyMessage));
    const std::string detail = errorDescription(failure);
    throw AIUnavailableError(AIUnavailableError::Reason::keyringUnreachable,
        userStarted ? detail : std::string(AppModel::keyringUnreachablePrefix) + "(" + detail + ")");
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
                throw AIUnavailableError(AIUnavailableError::Reason::signedOut, std::string(staleSessionMessage));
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
    // A key being saved or removed is not ready until the keyring has
    // answered, as a sign-in on its way is not.
    if (!m_aiService)
        return !m_aiConfigurationError && m_keyIsSaved && !m_keyBusy;
    if (!m_signedIn || m_signinBusy)
        return false;
    if (m_signinExpiresAt <= m_platform.clock.now())
        return false;
    if (!m_store)
        return false;
    return m_store->scopeIdentity() == LocalStore::identity(m_serviceURL, m_signedInEmail);
}

AppModel::AICredentialRequest AppModel::aiCredentialRequest(bool userStarted) const
{
    AICredentialRequest request;
    request.userStarted = userStarted;
    if (m_isolatedAnalysisRuntime) {
        request.ready = AIConnection{IsolatedAnalysisRuntime::placeholderKey, m_isolatedAnalysisRuntime->sharedTransport()};
        return request;
    }
    if (!m_allowExternalWork)
        throw AnalysisError(std::string(externalAIDisabledMessage));
    if (m_aiConfigurationError)
        std::rethrow_exception(m_aiConfigurationError);
    request.keyring = m_platform.keyring;
    if (!m_aiService) {
        request.account = std::string(openAIKeyAccount);
        return request;
    }
    // A session that ended, even in the middle of a run, is no fault of
    // the work: it goes on once the owner signs in again.
    if (!aiIsReady())
        throw AIUnavailableError(AIUnavailableError::Reason::signedOut, AIServiceConnection::signInMessage);
    request.service = true;
    request.account = m_aiService->credentialAccount();
    return request;
}

std::optional<std::string> AppModel::readAICredential(const AICredentialRequest& request)
{
    if (request.ready)
        return std::nullopt;
    try {
        return request.keyring->read(request.account, request.userStarted);
    } catch (...) {
        failKeyringRead(std::current_exception(), request.service, request.userStarted);
    }
}

AppModel::AIConnection AppModel::aiConnectionWith(const AICredentialRequest& request, std::optional<std::string> secret)
{
    if (request.ready)
        return *request.ready;
    // The keyring answered: whatever automatic work waited for it may go on.
    if (m_keyringWait)
        endKeyringWait();
    if (!request.service) {
        if (!secret || secret->empty()) {
            if (request.userStarted)
                throw AnalysisError(std::string(missingKeyMessage));
            throw AIUnavailableError(AIUnavailableError::Reason::noCredential, std::string(missingKeyMessage));
        }
        return {std::move(*secret), nullptr};
    }
    // The session may have ended while the keyring was read.
    if (!aiIsReady())
        throw AIUnavailableError(AIUnavailableError::Reason::signedOut, AIServiceConnection::signInMessage);
    if (!secret || secret->empty())
        throw AIUnavailableError(AIUnavailableError::Reason::signedOut, AIServiceConnection::signInMessage);
    const AIServiceConnection connection = m_aiService->connection(*secret);
    // The placeholder is never sent: the relay rebuilds every request with
    // the session token.
    return {std::string(servicePlaceholderKey),
        std::make_shared<GuardedServiceTransport>(
            *this, connection.transport(ServiceNetwork::platform(m_platform.network)))};
}

SharedOutcome<AppModel::AIConnection> AppModel::openAIConnection(bool userStarted)
{
    SharedOutcome<AIConnection> opened;
    AICredentialRequest request;
    try {
        request = aiCredentialRequest(userStarted);
    } catch (...) {
        opened.fail(std::current_exception());
        return opened;
    }
    if (request.ready) {
        opened.complete(*request.ready);
        return opened;
    }
    auto read = m_platform.workers.startDetached([request](std::stop_token) { return readAICredential(request); });
    read.outcome().then(m_platform.main,
        [this, alive = m_liveness.token(), request, opened](SharedOutcome<std::optional<std::string>> secret) mutable {
            if (!alive.isAlive()) {
                opened.fail(std::make_exception_ptr(CancellationError()));
                return;
            }
            opened.completeWith([&] { return aiConnectionWith(request, secret.get()); });
        });
    return opened;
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

// The keyring is written away from the GUI thread: a locked keyring asks
// the user to unlock it first, and the window goes on meanwhile. The key
// typed stays in the field until the keyring has it.
void AppModel::saveKey()
{
    if (!m_allowExternalWork || usesIncludedAI() || m_keyBusy)
        return;
    const std::string typed = m_apiKey;
    const std::string key = Text::trimmed(typed);
    if (key.empty())
        return;
    changeKeyAway([key](Keyring& keyring) { keyring.write(key, std::string(openAIKeyAccount)); },
        [this, typed] {
            setKeyIsSaved(true);
            // Whatever was typed over the field meanwhile is the user's next
            // key, not the one saved.
            if (m_apiKey == typed)
                setApiKey("");
            setStatus(std::string(keySavedStatus));
        });
}

void AppModel::removeKey()
{
    if (!m_allowExternalWork || usesIncludedAI() || m_keyBusy)
        return;
    stopBackgroundWork();
    cancelAnalysis();
    cancelSetupResearch();
    changeKeyAway([](Keyring& keyring) { keyring.remove(std::string(openAIKeyAccount)); },
        [this] {
            setKeyIsSaved(false);
            setApiKey("");
        });
}

void AppModel::changeKeyAway(std::function<void(Keyring&)> change, std::function<void()> applied)
{
    setKeyBusy(true);
    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), std::stop_token(),
        [keyring = m_platform.keyring, change = std::move(change)](std::stop_token) { change(*keyring); },
        [this, applied = std::move(applied)](SharedOutcome<void> changed) {
            setKeyBusy(false);
            try {
                changed.get();
            } catch (const std::exception& failure) {
                return setError(std::string(failure.what()));
            }
            applied();
        });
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
             &AppModel::keyBusyChanged, &AppModel::storeChanged, &AppModel::signedInEmailChanged})
        connect(this, signal, this, &AppModel::refreshAIReadiness);
    scheduleReadinessExpiry();
    // The keyring says when it is locked, unlocked or started again: work
    // that waits for it goes on without the owner pressing anything.
    if (m_allowExternalWork && !m_isolatedAnalysisRuntime && m_platform.keyring)
        m_keyringWatch = m_platform.keyring->watch([this, alive = m_liveness.token()] {
            m_platform.main.post([this, alive] {
                if (alive.isAlive())
                    checkKeyring(false);
            });
        });
}

void AppModel::waitForKeyring(const AIUnavailableError& error)
{
    const bool announced = m_keyringWait.has_value();
    m_keyringWait = error.message();
    if (announced && m_backgroundError == m_keyringWait)
        return;
    setBackgroundError(error.message());
    setBackgroundStatus(error.message());
}

void AppModel::endKeyringWait()
{
    if (!m_keyringWait)
        return;
    m_keyringWait.reset();
    clearBackgroundNotice();
    // A failure that needed the owner's attention before still does.
    if (m_state.backgroundNeedsAttention.value_or(false)) {
        m_automaticFailure = true;
        setBackgroundError(m_state.backgroundFailureMessage.value_or(std::string(automaticReviewAttention)));
    }
}

void AppModel::checkKeyring(bool userStarted)
{
    if (!m_keyringWait || m_keyringCheckRunning)
        return;
    m_keyringCheckRunning = true;
    openAIConnection(userStarted)
        .then(m_platform.main, [this, alive = m_liveness.token(), userStarted](SharedOutcome<AIConnection> opened) {
            if (!alive.isAlive())
                return;
            m_keyringCheckRunning = false;
            try {
                opened.get();
            } catch (const AIUnavailableError& error) {
                if (error.waitsForKeyring())
                    return waitForKeyring(error);
            } catch (...) {
                // Anything else is the scheduler's to meet when it runs.
            }
            endKeyringWait();
            if (userStarted)
                resumeAutomaticReview();
            else
                scheduleBackgroundAnalysis();
        });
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
