#include "SkeinwellRuntime/Model/AppModel.hpp"

#include "SkeinwellCore/Analysis/AIServiceAuthentication.hpp"
#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Model/DetachedCall.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

AIServiceAuthentication AppModel::signinClient() const
{
    return AIServiceAuthentication(*m_aiService, ServiceNetwork::platform(m_platform.network));
}

void AppModel::requestSigninCode()
{
    if (!m_allowExternalWork || !m_aiService || m_signinBusy)
        return;
    const std::uint64_t generation = m_signinGeneration;
    const std::string email = Text::lowercased(Text::trimmed(m_signinEmail));
    setSigninBusy(true);
    setSigninError(std::nullopt);
    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), m_accountStop.get_token(),
        [signin = signinClient(), email](std::stop_token stop) { return signin.start(email, stop); },
        [this, generation, email](SharedOutcome<SigninChallenge> outcome) {
            if (generation == m_signinGeneration) {
                try {
                    const SigninChallenge challenge = outcome.get();
                    setSigninEmail(email);
                    setSigninChallenge(challenge.challenge);
                    setSigninCode("");
                    setSigninResendAt(m_platform.clock.now() + static_cast<double>(challenge.resendAfter));
                } catch (const CancellationError&) {
                    // The application is quitting.
                } catch (const std::exception& failure) {
                    setSigninError(std::string(failure.what()));
                }
            }
            setSigninBusy(false);
        });
}

void AppModel::changeSigninEmail()
{
    if (m_signinBusy)
        return;
    ++m_signinGeneration;
    setSigninChallenge(std::nullopt);
    setSigninCode("");
    setSigninError(std::nullopt);
}

void AppModel::finishSignin()
{
    if (!m_allowExternalWork || !m_aiService || !m_signinChallenge || m_signinBusy)
        return;
    const std::uint64_t generation = m_signinGeneration;
    setSigninBusy(true);
    setSigninError(std::nullopt);
    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), m_accountStop.get_token(),
        [signin = signinClient(), challenge = *m_signinChallenge, code = m_signinCode, now = m_platform.clock.now()](
            std::stop_token stop) { return signin.verify(challenge, code, now, stop); },
        [this, generation](SharedOutcome<SigninSession> outcome) {
            std::optional<SigninSession> session;
            try {
                session = outcome.get();
            } catch (const CancellationError&) {
                // The application is quitting.
            } catch (const std::exception& failure) {
                if (generation == m_signinGeneration)
                    setSigninError(std::string(failure.what()));
            }
            if (!session || generation != m_signinGeneration)
                return setSigninBusy(false);
            acceptSigninSession(generation, std::move(*session));
        });
}

// The session is written down as not yet established until the token is in
// the keyring and the account's history is open, so a failure on the way
// leaves no half sign-in behind. The keyring is written away from the GUI
// thread: a locked keyring asks the user to unlock it first.
void AppModel::acceptSigninSession(std::uint64_t generation, SigninSession session)
{
    const std::string email = m_signinEmail;
    ++m_aiSessionGeneration;
    const bool accountChanged = Text::lowercased(m_signedInEmail) != Text::lowercased(email) || !m_store;
    const std::string account = m_aiService->credentialAccount();
    setSignedIn(false);
    setSigninExpiresAt(Date::distantPast);
    setSignedInEmail(email);
    m_platform.settings.writeString(account + ".email", email);
    m_platform.settings.remove(account + ".expires");

    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), std::stop_token(),
        [keyring = m_platform.keyring, token = session.token, account](
            std::stop_token) { keyring->write(token, account); },
        [this, generation, accountChanged, email, session](SharedOutcome<void> written) {
            try {
                written.get();
            } catch (const std::exception&) {
                return forgetUnsavedSession(generation, session);
            }
            if (!accountChanged)
                return establishSigninSession(session);
            switchHistory(email).then(
                m_platform.main, [this, alive = m_liveness.token(), generation, session](SharedOutcome<void> outcome) {
                    if (!alive.isAlive())
                        return;
                    try {
                        outcome.get();
                    } catch (const std::exception& failure) {
                        if (generation == m_signinGeneration)
                            setSigninError(std::string(failure.what()));
                        return setSigninBusy(false);
                    }
                    establishSigninSession(session);
                });
        });
}

// The service forgets a token that nobody can use.
void AppModel::forgetUnsavedSession(std::uint64_t generation, const SigninSession& session)
{
    setSigninChallenge(std::nullopt);
    setSigninCode("");
    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), m_accountStop.get_token(),
        [signin = signinClient(), token = session.token](std::stop_token stop) { signin.logout(token, stop); },
        [this, generation](SharedOutcome<void>) {
            if (generation == m_signinGeneration)
                setSigninError(std::string(keyringSigninFailedMessage));
            setSigninBusy(false);
        });
}

void AppModel::establishSigninSession(const SigninSession& session)
{
    const std::string account = m_aiService->credentialAccount();
    setSignedInEmail(m_signinEmail);
    setSigninExpiresAt(session.expiresAt);
    setSignedIn(true);
    m_platform.settings.writeString(account + ".email", m_signedInEmail);
    m_platform.settings.writeDouble(account + ".expires", session.expiresAt.unixSeconds());
    setSigninChallenge(std::nullopt);
    setSigninCode("");

    // The new account's history says itself whether automatic review still
    // needs attention.
    clearBackgroundNotice();
    resetBackgroundRecovery(false);
    setStatus(std::string(signedInStatus));
    scheduleBackgroundAnalysis();
    setSigninBusy(false);
}

// The token leaves the keyring before anything else happens and the service
// hears of it last, so a slow or failed logout never keeps anyone signed in.
// The keyring is called away from the GUI thread (a locked keyring asks the
// user to unlock it first); `signinBusy` holds everything else off meanwhile.
void AppModel::signOut()
{
    if (!m_allowExternalWork || !m_aiService || m_signinBusy)
        return;
    setSigninBusy(true);
    setSigninError(std::nullopt);
    const std::string account = m_aiService->credentialAccount();
    runDetachedCall(
        m_platform.workers, m_platform.main, m_liveness.token(), std::stop_token(),
        [keyring = m_platform.keyring, account](std::stop_token) {
            std::optional<std::string> token = keyring->read(account, true);
            keyring->remove(account);
            return token;
        },
        [this, account](SharedOutcome<std::optional<std::string>> removed) {
            std::optional<std::string> token;
            try {
                token = removed.get();
            } catch (const std::exception& failure) {
                setSigninError(std::string(failure.what()));
                return setSigninBusy(false);
            }
            endSignedOutSession(account, std::move(token));
        });
}

void AppModel::endSignedOutSession(const std::string& account, std::optional<std::string> token)
{
    ++m_signinGeneration;
    ++m_aiSessionGeneration;
    setSignedIn(false);
    setSignedInEmail("");
    setSigninCode("");
    setSigninChallenge(std::nullopt);
    setSigninExpiresAt(Date::distantPast);
    m_platform.settings.remove(account + ".email");
    m_platform.settings.remove(account + ".expires");

    switchHistory(std::nullopt)
        .then(m_platform.main, [this, alive = m_liveness.token(), token](SharedOutcome<void> outcome) {
            if (!alive.isAlive())
                return;
            try {
                outcome.get();
            } catch (const std::exception& failure) {
                setSigninError(std::string(failure.what()));
                return setSigninBusy(false);
            }
            setStatus(std::string(signedOutStatus));
            if (!token || token->empty())
                return setSigninBusy(false);
            runDetachedCall(
                m_platform.workers, m_platform.main, m_liveness.token(), m_accountStop.get_token(),
                [signin = signinClient(), token = *token](std::stop_token stop) { signin.logout(token, stop); },
                [this](SharedOutcome<void>) { setSigninBusy(false); });
        });
}

SharedOutcome<void> AppModel::switchHistory(const std::optional<std::string>& email)
{
    if (!m_allowExternalWork)
        return SharedOutcome<void>::failed(
            std::make_exception_ptr(AnalysisError(std::string(accountSwitchDisabledMessage))));
    const bool resume = m_isWatching;
    pause(false);
    SharedOutcome<void> done;
    m_historySwitch = done;
    // No write of the old history may land once the new one is open: the
    // cloud work ends first, then the capture in flight.
    stopCloudWork().then(
        m_platform.main, [this, alive = m_liveness.token(), email, resume, done](SharedOutcome<void>) mutable {
            if (!alive.isAlive())
                return void(done.fail(std::make_exception_ptr(CancellationError())));
            whenCaptureEnds([this, email, resume, done]() mutable {
                whenStoreWorkEnds([this, email, resume, done]() mutable {
                    openHistoryScope(email, resume, std::move(done));
                });
            });
        });
    return done;
}

// The pause queued a fold of the capture journal, and captures, review
// saves or a load's write-back may still be queued behind it on the old
// store's queue: the new store may read the same folder, or move the older
// layout out of the root the old one writes, so it opens once they are all
// on disk.
void AppModel::whenStoreWorkEnds(Closure then)
{
    for (std::vector<SharedOutcome<void>>* pending : {&m_captureWrites, &m_historyReads}) {
        std::erase_if(*pending, [](const SharedOutcome<void>& work) { return work.isComplete(); });
        if (pending->empty())
            continue;
        pending->front().then(m_platform.main,
            [this, alive = m_liveness.token(), then = std::move(then)](SharedOutcome<void>) mutable {
                if (alive.isAlive())
                    whenStoreWorkEnds(std::move(then));
            });
        return;
    }
    then();
}

void AppModel::afterHistorySwitch(Closure then)
{
    if (!m_historySwitch || m_historySwitch->isComplete())
        return then();
    m_historySwitch->then(m_platform.main, [then = std::move(then)](SharedOutcome<void>) mutable { then(); });
}

// The capture task ends on the GUI thread, so a waiter registered there
// never misses it; one registered while none runs goes at once.
void AppModel::whenCaptureEnds(Closure then)
{
    if (m_captureTask)
        m_captureEndWaiters.push_back(std::move(then));
    else
        then();
}

void AppModel::dropHistoryScope()
{
    // A read or write-back still in flight belongs to the history dropped.
    ++m_historyLoadGeneration;
    m_historyLoadStop.request_stop();
    setIsWritingHistoryBack(false);
    m_store.reset();
    Q_EMIT storeChanged();
    setState(SavedState());
    setScreenshots({});
    setAutomaticImages({});
    m_backgroundBatch.reset();
}

void AppModel::openHistoryScope(const std::optional<std::string>& email, bool resume, SharedOutcome<void> done)
{
    dropHistoryScope();
    // Opening may move the older layout's files into the account: file
    // work, which stays off the GUI thread. Observation and removals wait
    // for the history meanwhile, as for any load.
    setIsLoadingHistory(true);
    const std::uint64_t generation = m_historyLoadGeneration;
    // The configured text, as start-up passes it: the sharing scope and its
    // consent key hash the text as it stands.
    auto opening = m_platform.workers.submit(
        [serviceURL = m_serviceURL, email, root = m_platform.storageRoot, &clock = m_platform.clock](std::stop_token) {
            return LocalStore::open(
                serviceURL, email, root, std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock));
        });
    opening.outcome().then(m_platform.main,
        [this, alive = m_liveness.token(), generation, resume, done](
            SharedOutcome<std::shared_ptr<LocalStore>> opened) mutable {
            if (!alive.isAlive() || generation != m_historyLoadGeneration)
                return void(done.fail(std::make_exception_ptr(CancellationError())));
            std::shared_ptr<LocalStore> store;
            try {
                store = opened.get();
            } catch (...) {
                done.fail(std::current_exception());
                // What waited for the dropped history's load finds none.
                finishHistoryLoad();
                return;
            }
            readSwitchedHistory(std::move(store), resume, std::move(done));
        });
}

void AppModel::readSwitchedHistory(std::shared_ptr<LocalStore> store, bool resume, SharedOutcome<void> done)
{
    readHistoryAway(
        std::move(store),
        [this, resume, done](const std::shared_ptr<LocalStore>& read, Result<ReadHistory> history) mutable {
            publishSwitchedHistory(read, std::move(history), resume, std::move(done));
        },
        [done]() mutable { done.fail(std::make_exception_ptr(CancellationError())); },
        [serviceURL = m_serviceURL, includeFrames = m_includeScreenshotsAutomatically, &clock = m_platform.clock](
            LocalStore& read, ReadHistory& history, std::stop_token overtaken) {
            prepareSwitchedHistory(read, history, serviceURL, includeFrames, clock.now(), std::move(overtaken));
            return std::optional<HistoryWriteBack>();
        });
}

void AppModel::prepareSwitchedHistory(LocalStore& store, ReadHistory& history,
    const std::optional<std::string>& serviceURL, bool includeFrames, Date now, std::stop_token overtaken)
{
    // A history the user has already left is not written: the next switch
    // may open the same folder with another store.
    const auto unlessOvertaken = [&] {
        if (overtaken.stop_requested())
            throw CancellationError();
    };
    // Consent to automatic review was given for one service.
    SavedState& state = history.state;
    const std::string sharingScope = AISharingScope::identity(serviceURL);
    if (state.automaticSharingScope != sharingScope)
        state.clearAutomaticReviewQueue();
    state.automaticSharingScope = sharingScope;
    unlessOvertaken();
    store.save(state);

    history.automaticImages
        = includeFrames ? framesStillKept(std::move(history.automaticImages), state, now) : std::vector<AnalysisImage>();
    unlessOvertaken();
    store.saveAutomaticImages(history.automaticImages);
    history.backgroundBatch.setValue(store.loadBackgroundReviewBatch());
    state = withPublishedTasks(std::move(state), *history.timeline, store.scopeIdentity(), now);
    unlessOvertaken();
    store.save(state);
}

void AppModel::publishSwitchedHistory(
    const std::shared_ptr<LocalStore>& store, Result<ReadHistory> read, bool resume, SharedOutcome<void> done)
{
    const StallMonitor::Task stallTask("load history");
    try {
        ReadHistory loaded = read.take();
        m_store = store;
        Q_EMIT storeChanged();
        publishReadState(loaded);
        setScreenshots(std::move(loaded.attachedImages));
        setAutomaticImages(std::move(loaded.automaticImages));
        m_backgroundBatch = loaded.backgroundBatch.take();
        if (std::optional<std::string> notice = loaded.notice())
            setError(std::move(notice));
    } catch (...) {
        // Nothing of a history that did not open stays published.
        dropHistoryScope();
        done.fail(std::current_exception());
        return;
    }

    m_automaticFailure = m_state.backgroundNeedsAttention.value_or(false);
    setBackgroundError(m_automaticFailure ? std::optional<std::string>(
                           m_state.backgroundFailureMessage.value_or(std::string(automaticReviewAttention)))
                                          : std::nullopt);
    if (resume)
        beginWatching();
    done.complete();
}

} // namespace skeinwell
