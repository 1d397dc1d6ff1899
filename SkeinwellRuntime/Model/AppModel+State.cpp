#include "SkeinwellRuntime/Model/AppModel.hpp"

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/GuideResearch/SetupJobs.hpp"
#include "SkeinwellCore/Review/Demo.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Capture/WorkInteractionMonitor.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// Names that an older version set as the default and that the current
// default replaces once.
constexpr std::string_view earlierDefaultModel = "gpt-4.1";
constexpr std::string_view earlierDefaultMiniModel = "gpt-4.1-mini";

QString modelQText(const std::string& text) { return QString::fromStdString(text); }
QString modelQText(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

// The maker's service as this build configures it; throws AnalysisError
// when the build's values fail its checks.
AIServiceConfiguration bundledService(const BundleInfo& bundle)
{
    return AIServiceConfiguration(*bundle.aiServiceURL,
        std::string(bundle.aiServiceModel.value_or(AppModel::defaultModelName)),
        std::string(bundle.aiServiceTokenPrefix));
}

// Assigns and tells observers when the value changed.
template <class T, class Signal>
void publishModelValue(AppModel& model, T& member, T value, Signal signal)
{
    if (member == value)
        return;
    member = std::move(value);
    (model.*signal)();
}

} // namespace

AppModel::AppModel(Platform platform, std::shared_ptr<LocalStore> injectedStore, Options options, QObject* parent)
    : QObject(parent),
      m_platform(std::move(platform)),
      m_allowExternalWork(options.allowExternalWork),
      m_setupJobs(std::make_shared<SetupJobs>(m_platform.workers)),
      m_setupPipeline(std::move(options.setupPipeline))
{
    m_backgroundSessionStart = m_platform.clock.now();
    if (!m_allowExternalWork && injectedStore)
        m_isolatedAnalysisRuntime = std::move(options.isolatedAnalysisRuntime);
    else
        readConfiguration();
    if (!m_setupPipeline)
        m_setupPipeline = standardSetupPipeline();
    readSettings();
    if (m_aiService) {
        setModelName(m_aiService->model());
        restoreServiceSession();
    }
    loadHistoryScope(std::move(injectedStore), std::move(options.launchRead));
    // Both checks wait on the desktop (a display connection, the
    // accessibility bus); the history is read meanwhile.
    checkDesktopAccess();
    m_keyIsSaved = m_platform.settings.readBool(keyIsSavedKey).value_or(false);
    watchAIReadiness();
    if (options.installRuntimeObservers && m_allowExternalWork) {
        installRuntimeObservers();
        installMaintenanceTimer();
    }
}

AppModel::AppModel(Platform platform, std::shared_ptr<LocalStore> injectedStore)
    : AppModel(std::move(platform), std::move(injectedStore), Options{})
{
}

AppModel::~AppModel()
{
    stopRuntimeObservers();
    for (const auto* timer : {&m_timer, &m_maintenanceTimer})
        if (*timer)
            (*timer)->cancel();
    m_readinessExpiry.cancel();
    m_idleFold.cancel();
    m_accountStop.request_stop();
    for (const auto* task : {&m_captureTask, &m_interactionCaptureTask, &m_activationTask, &m_analysisTask,
             &m_backgroundTask, &m_guideQueueTask, &m_maintenanceTask})
        if (*task)
            (*task)->cancel();
    m_platform.clicks.stop();
    // The queued job keeps its store alive past the model, so a write could
    // complete after the platform's executor is gone and post its result
    // into freed memory. The GUI thread waits here as at a store's
    // synchronous call.
    if (m_store)
        m_captureWrites.push_back(m_store->foldJournal());
    for (const std::vector<SharedOutcome<void>>* pending : {&m_captureWrites, &m_historyReads})
        for (const SharedOutcome<void>& write : *pending) {
            try {
                write.wait();
            } catch (...) {
                // Its failure was the model's to report; nothing is left to
                // tell, and a fold that failed left the journal in place.
            }
        }
}

void AppModel::readConfiguration()
{
    if (!m_allowExternalWork)
        return;
    if (m_platform.bundle.aiServiceURL)
        m_serviceURL = std::string(*m_platform.bundle.aiServiceURL);
    if (!m_serviceURL)
        return;
    try {
        m_aiService.emplace(bundledService(m_platform.bundle));
    } catch (const AnalysisError&) {
        m_aiConfigurationError = std::current_exception();
    }
}

AppModel::HistoryScope AppModel::launchScope(
    const BundleInfo& bundle, const SettingsStore& settings, std::optional<std::filesystem::path> storageRoot)
{
    HistoryScope scope;
    scope.storageRoot = std::move(storageRoot);
    if (!bundle.aiServiceURL)
        return scope;
    scope.serviceURL = std::string(*bundle.aiServiceURL);
    try {
        const std::string account = bundledService(bundle).credentialAccount();
        if (std::optional<std::string> email = settings.readString(account + ".email"); email && !email->empty())
            scope.email = std::move(email);
    } catch (const AnalysisError&) {
        // A service the build configured wrongly has no account to sign in
        // to: its signed-out scope.
    }
    return scope;
}

void AppModel::checkDesktopAccess()
{
    if (!m_allowExternalWork)
        return;
    try {
        m_platform.capture.verifyAccess();
        m_permissionGranted = true;
    } catch (...) {
        m_permissionGranted = false;
    }
    checkControlAccessAway(false, false);
}

std::string AppModel::automaticSuggestionsKey() const { return AISharingScope::preferenceKey(m_serviceURL); }

std::string AppModel::screenshotsKey() const { return automaticSuggestionsKey() + std::string(screenshotsKeySuffix); }

void AppModel::readSettings()
{
    const SettingsStore& settings = m_platform.settings;
    m_automaticSuggestions = AISharingScope::automaticReviewEnabled(m_serviceURL, settings);
    m_includeScreenshotsAutomatically = settings.readBool(screenshotsKey()).value_or(true);
    m_exclusions = settings.readString(exclusionsKey).value_or("");
    migrateModelName();
}

void AppModel::migrateModelName()
{
    SettingsStore& settings = m_platform.settings;
    const std::optional<std::string> stored = settings.readString(modelNameKey);
    if (!settings.readBool(modelMigrationKey).value_or(false)) {
        if (!stored || *stored == earlierDefaultModel || *stored == earlierDefaultMiniModel) {
            m_modelName = defaultModelName;
            settings.writeString(modelNameKey, m_modelName);
        } else {
            m_modelName = *stored;
        }
        settings.writeBool(modelMigrationKey, true);
    } else {
        m_modelName = stored.value_or(std::string(defaultModelName));
    }
}

void AppModel::restoreServiceSession()
{
    const SettingsStore& settings = m_platform.settings;
    const std::string account = m_aiService->credentialAccount();
    m_signedInEmail = settings.readString(account + ".email").value_or("");
    m_signinEmail = m_signedInEmail;
    const std::string expiresKey = account + ".expires";
    double expires = 0;
    if (const std::optional<double> seconds = settings.readDouble(expiresKey))
        expires = *seconds;
    else if (const std::optional<std::int64_t> whole = settings.readInteger(expiresKey))
        expires = static_cast<double>(*whole);
    m_signinExpiresAt = Date::fromUnix(expires);
    m_signedIn = !m_signedInEmail.empty() && m_signinExpiresAt > m_platform.clock.now();
}

std::string AppModel::setupAccountScope() const { return m_store ? m_store->scopeIdentity() : std::string(); }

void AppModel::setState(SavedState state)
{
    m_state = std::move(state);
    m_recordingBounds = {};
    if (m_keptTimeline)
        keepTimeline(std::move(m_keptTimeline));
    publishState();
}

void AppModel::publishState()
{
    ++m_resultInputsRevision;
    publishObservations();
}

void AppModel::publishObservations()
{
    ++m_stateRevision;
    Q_EMIT stateChanged();
}

void AppModel::setScreenshots(std::vector<AnalysisImage> screenshots)
{
    m_screenshots = std::move(screenshots);
    ++m_imageRevision;
    Q_EMIT imagesChanged();
}

void AppModel::setAutomaticImages(std::vector<AnalysisImage> images)
{
    m_automaticImages = std::move(images);
    ++m_imageRevision;
    Q_EMIT imagesChanged();
}

void AppModel::setAutomaticSuggestions(bool enabled)
{
    publishModelValue(*this, m_automaticSuggestions, enabled, &AppModel::automaticSuggestionsChanged);
    m_platform.settings.writeBool(automaticSuggestionsKey(), enabled);
    if (!enabled) {
        stopBackgroundWork();
        return;
    }
    // Only what is observed from now on is reviewed automatically.
    m_backgroundSessionStart = m_platform.clock.now();
    resetBackgroundRecovery(false);
    scheduleBackgroundAnalysis();
}

void AppModel::setIncludeScreenshotsAutomatically(bool include)
{
    publishModelValue(
        *this, m_includeScreenshotsAutomatically, include, &AppModel::includeScreenshotsAutomaticallyChanged);
    m_platform.settings.writeBool(screenshotsKey(), include);
    stopBackgroundWork();
    invalidateCapture();
    clearAutomaticScreenshotsUnlessIncluded();
    // The history still loading kept its frames under the earlier setting.
    if (m_isLoadingHistory)
        whenHistoryLoaded([this] { clearAutomaticScreenshotsUnlessIncluded(); });
    scheduleBackgroundAnalysis();
}

void AppModel::clearAutomaticScreenshotsUnlessIncluded()
{
    if (m_includeScreenshotsAutomatically)
        return;
    try {
        if (m_store)
            m_store->saveBackgroundReviewBatch(std::nullopt);
        m_backgroundBatch.reset();
        if (m_store)
            m_store->saveAutomaticImages({});
        setAutomaticImages({});
    } catch (const std::exception& failure) {
        setError(std::string(clearScreenshotsFailedPrefix) + failure.what());
    }
}

void AppModel::setExclusions(std::string exclusions)
{
    publishModelValue(*this, m_exclusions, std::move(exclusions), &AppModel::exclusionsChanged);
    m_platform.settings.writeString(exclusionsKey, m_exclusions);
    stopBackgroundWork();
    cancelAnalysis();
    cancelSetupResearch();
    invalidateCapture();
    pruneScreenshots();
    // The history still loading is pruned under the new exclusions too.
    if (m_isLoadingHistory)
        whenHistoryLoaded([this] { pruneScreenshots(); });
}

void AppModel::setModelName(std::string name)
{
    publishModelValue(*this, m_modelName, std::move(name), &AppModel::modelNameChanged);
    m_platform.settings.writeString(modelNameKey, m_modelName);
    stopBackgroundWork();
    cancelAnalysis();
    cancelSetupResearch();
}

void AppModel::persist()
{
    if (!m_store)
        return;
    try {
        m_store->save(m_state);
    } catch (...) {
        reportSaveFailure(std::current_exception());
    }
}

void AppModel::persistAside()
{
    if (!m_store)
        return;
    const LocalStoreWrite write = m_store->enqueueSave(m_state);
    holdStoreWrite(write);
    write.then(m_platform.main, [this, token = m_liveness.token(), store = m_store](SharedOutcome<void> outcome) {
        // A write for another scope's history has nothing left to report.
        if (!token.isAlive() || store != m_store)
            return;
        try {
            outcome.get();
        } catch (...) {
            reportSaveFailure(std::current_exception());
        }
    });
}

void AppModel::reportSaveFailure(const std::exception_ptr& failure)
{
    pause(false);
    setError(std::string(saveFailedPrefix) + errorDescription(failure));
}

void AppModel::setError(std::optional<std::string> error)
{
    publishModelValue(*this, m_error, std::move(error), &AppModel::errorChanged);
}

void AppModel::setSelectedTab(std::string tab)
{
    publishModelValue(*this, m_selectedTab, std::move(tab), &AppModel::selectedTabChanged);
}

void AppModel::setIsDemo(bool isDemo)
{
    // The example suggestion draws a fresh id per copy: one copy per preview
    // keeps the list's selection and the workspace on the same suggestion.
    if (isDemo && !m_isDemo)
        m_demoResult = Demo::result();
    if (isDemo != m_isDemo)
        ++m_resultInputsRevision;
    publishModelValue(*this, m_isDemo, isDemo, &AppModel::isDemoChanged);
}

void AppModel::setApiKey(std::string key)
{
    publishModelValue(*this, m_apiKey, std::move(key), &AppModel::apiKeyChanged);
}

void AppModel::setSigninEmail(std::string email)
{
    publishModelValue(*this, m_signinEmail, std::move(email), &AppModel::signinEmailChanged);
}

void AppModel::setSigninCode(std::string code)
{
    publishModelValue(*this, m_signinCode, std::move(code), &AppModel::signinCodeChanged);
}

void AppModel::setSigninChallenge(std::optional<std::string> challenge)
{
    publishModelValue(*this, m_signinChallenge, std::move(challenge), &AppModel::signinChallengeChanged);
}

void AppModel::setSigninBusy(bool busy) { publishModelValue(*this, m_signinBusy, busy, &AppModel::signinBusyChanged); }
void AppModel::setKeyBusy(bool busy) { publishModelValue(*this, m_keyBusy, busy, &AppModel::keyBusyChanged); }

void AppModel::setSigninError(std::optional<std::string> error)
{
    publishModelValue(*this, m_signinError, std::move(error), &AppModel::signinErrorChanged);
}

void AppModel::setSignedInEmail(std::string email)
{
    publishModelValue(*this, m_signedInEmail, std::move(email), &AppModel::signedInEmailChanged);
}

void AppModel::setSigninResendAt(Date resendAt)
{
    publishModelValue(*this, m_signinResendAt, resendAt, &AppModel::signinResendAtChanged);
}

void AppModel::setIsWatching(bool watching)
{
    if (m_isWatching == watching)
        return;
    m_isWatching = watching;
    Q_EMIT isWatchingChanged(watching);
}

void AppModel::setIsAnalyzing(bool analyzing)
{
    publishModelValue(*this, m_isAnalyzing, analyzing, &AppModel::isAnalyzingChanged);
    // A wait belongs to the review that ran it, however that review ended.
    if (!analyzing)
        setRetryWaitSeconds(0);
}

void AppModel::setRetryWaitSeconds(int seconds)
{
    publishModelValue(*this, m_retryWaitSeconds, seconds, &AppModel::retryWaitSecondsChanged);
}

void AppModel::setPermissionGranted(bool granted)
{
    publishModelValue(*this, m_permissionGranted, granted, &AppModel::permissionGrantedChanged);
}

void AppModel::setControlPermissionGranted(bool granted)
{
    publishModelValue(*this, m_controlPermissionGranted, granted, &AppModel::controlPermissionGrantedChanged);
}

void AppModel::setIsCheckingPermission(bool checking)
{
    publishModelValue(*this, m_isCheckingPermission, checking, &AppModel::isCheckingPermissionChanged);
}

void AppModel::setPermissionDetail(std::string detail)
{
    publishModelValue(*this, m_permissionDetail, std::move(detail), &AppModel::permissionDetailChanged);
}

void AppModel::setStatus(std::string status)
{
    publishModelValue(*this, m_status, std::move(status), &AppModel::statusChanged);
}

void AppModel::setCaptureTiming(std::string timing)
{
    publishModelValue(*this, m_captureTiming, std::move(timing), &AppModel::captureTimingChanged);
}

void AppModel::setBackgroundStatus(std::string status)
{
    publishModelValue(*this, m_backgroundStatus, std::move(status), &AppModel::backgroundStatusChanged);
}

void AppModel::setBackgroundError(std::optional<std::string> error)
{
    publishModelValue(*this, m_backgroundError, std::move(error), &AppModel::backgroundErrorChanged);
}

void AppModel::setBackgroundFailureReason(std::optional<BackgroundFailureReason> reason)
{
    publishModelValue(*this, m_backgroundFailureReason, std::move(reason), &AppModel::backgroundFailureReasonChanged);
}

QString AppModel::permissionDetailText() const { return modelQText(m_permissionDetail); }
QString AppModel::statusText() const { return modelQText(m_status); }
QString AppModel::captureTimingText() const { return modelQText(m_captureTiming); }
QString AppModel::errorText() const { return modelQText(m_error); }
void AppModel::setErrorText(const QString& error)
{
    setError(error.isEmpty() ? std::nullopt : std::optional<std::string>(error.toStdString()));
}
QString AppModel::selectedTabText() const { return modelQText(m_selectedTab); }
void AppModel::setSelectedTabText(const QString& tab) { setSelectedTab(tab.toStdString()); }
QString AppModel::apiKeyText() const { return modelQText(m_apiKey); }
void AppModel::setApiKeyText(const QString& key) { setApiKey(key.toStdString()); }
QString AppModel::signinEmailText() const { return modelQText(m_signinEmail); }
void AppModel::setSigninEmailText(const QString& email) { setSigninEmail(email.toStdString()); }
QString AppModel::signinCodeText() const { return modelQText(m_signinCode); }
void AppModel::setSigninCodeText(const QString& code) { setSigninCode(code.toStdString()); }
QString AppModel::signinChallengeText() const { return modelQText(m_signinChallenge); }
QString AppModel::signinErrorText() const { return modelQText(m_signinError); }
QString AppModel::signedInEmailText() const { return modelQText(m_signedInEmail); }
QString AppModel::backgroundStatusText() const { return modelQText(m_backgroundStatus); }
QString AppModel::backgroundErrorText() const { return modelQText(m_backgroundError); }
QString AppModel::exclusionsText() const { return modelQText(m_exclusions); }
void AppModel::setExclusionsText(const QString& exclusions) { setExclusions(exclusions.toStdString()); }
QString AppModel::modelNameText() const { return modelQText(m_modelName); }
void AppModel::setModelNameText(const QString& name) { setModelName(name.toStdString()); }
QString AppModel::setupAccountScopeText() const { return modelQText(setupAccountScope()); }

} // namespace skeinwell
