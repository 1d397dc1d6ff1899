#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellCore/Analysis/IsolatedAnalysisRuntime.hpp"
#include "SkeinwellCore/BundleInfo.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Concurrency/Liveness.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/GuideResearch/GuideQueueVerdicts.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Observation/RecentControlPointer.hpp"
#include "SkeinwellCore/Review/BackgroundFailureReason.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Review/BackgroundReviewHold.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellRuntime/Session/SessionMonitor.hpp"
#include "SkeinwellRuntime/Model/ReviewQueueWalk.hpp"
#include "SkeinwellRuntime/Model/SetupPipeline.hpp"
#include "SkeinwellStorage/CaptureWriter.hpp"
#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

class AIServiceAuthentication;
class AutomaticReviewRejection;
class CaptureService;
class Clock;
class Desktop;
class ExclusionVerdicts;
class MaintenanceMemory;
class FrontApplicationMonitor;
class HttpTransport;
class ImageImport;
class Keyring;
class KeyringWatch;
class AIUnavailableError;
class LocalStore;
class ScreenshotPicker;
class SettingsStore;
class SetupJobs;
class TimeOfDayText;
class WorkerPool;
class WorkInteractionMonitor;
struct CapturedObservation;
struct SigninSession;

// The application's one model, on the GUI thread: the state of the open
// history scope, the user's settings, the observation loop and everything
// the views read. Its members are defined per duty in AppModel+<Duty>.cpp,
// and the public ones are declared below in groups of the same duties, in
// the order the data passes through them: State, Start-up, Observation,
// Capture, AI, Account, Review, Analysis, Guides, Business knowledge,
// Maintenance, Local data.
// `state`, `screenshots` and `automaticImages` change only through their
// one setter each, which raises the matching revision counter; nothing
// outside the model gets a mutable reference to them.
class AppModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isWatching READ isWatching NOTIFY isWatchingChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(bool isRemovingData READ isRemovingData NOTIFY isRemovingDataChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)
    Q_PROPERTY(bool permissionGranted READ permissionGranted NOTIFY permissionGrantedChanged)
    Q_PROPERTY(bool controlPermissionGranted READ controlPermissionGranted NOTIFY controlPermissionGrantedChanged)
    Q_PROPERTY(bool canOpenPermissionSettings READ canOpenPermissionSettings CONSTANT)
    Q_PROPERTY(bool isCheckingPermission READ isCheckingPermission NOTIFY isCheckingPermissionChanged)
    Q_PROPERTY(QString permissionDetail READ permissionDetailText NOTIFY permissionDetailChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(int retryWaitSeconds READ retryWaitSeconds NOTIFY retryWaitSecondsChanged)
    Q_PROPERTY(QString captureTiming READ captureTimingText NOTIFY captureTimingChanged)
    Q_PROPERTY(QString error READ errorText WRITE setErrorText NOTIFY errorChanged)
    Q_PROPERTY(QString selectedTab READ selectedTabText WRITE setSelectedTabText NOTIFY selectedTabChanged)
    Q_PROPERTY(bool isDemo READ isDemo WRITE setIsDemo NOTIFY isDemoChanged)
    Q_PROPERTY(QString apiKey READ apiKeyText WRITE setApiKeyText NOTIFY apiKeyChanged)
    Q_PROPERTY(bool keyIsSaved READ keyIsSaved NOTIFY keyIsSavedChanged)
    Q_PROPERTY(bool keyBusy READ keyBusy NOTIFY keyBusyChanged)
    Q_PROPERTY(QString signinEmail READ signinEmailText WRITE setSigninEmailText NOTIFY signinEmailChanged)
    Q_PROPERTY(QString signinCode READ signinCodeText WRITE setSigninCodeText NOTIFY signinCodeChanged)
    Q_PROPERTY(QString signinChallenge READ signinChallengeText NOTIFY signinChallengeChanged)
    Q_PROPERTY(bool signinBusy READ signinBusy NOTIFY signinBusyChanged)
    Q_PROPERTY(QString signinError READ signinErrorText NOTIFY signinErrorChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString signedInEmail READ signedInEmailText NOTIFY signedInEmailChanged)
    Q_PROPERTY(double signinResendAt READ signinResendAtSeconds NOTIFY signinResendAtChanged)
    Q_PROPERTY(bool usesIncludedAI READ usesIncludedAI CONSTANT)
    Q_PROPERTY(bool aiIsReady READ aiIsReady NOTIFY aiIsReadyChanged)
    Q_PROPERTY(QString backgroundStatus READ backgroundStatusText NOTIFY backgroundStatusChanged)
    Q_PROPERTY(QString backgroundError READ backgroundErrorText NOTIFY backgroundErrorChanged)
    Q_PROPERTY(bool automaticSuggestions READ automaticSuggestions WRITE setAutomaticSuggestions NOTIFY
            automaticSuggestionsChanged)
    Q_PROPERTY(bool includeScreenshotsAutomatically READ includeScreenshotsAutomatically WRITE
            setIncludeScreenshotsAutomatically NOTIFY includeScreenshotsAutomaticallyChanged)
    Q_PROPERTY(QString exclusions READ exclusionsText WRITE setExclusionsText NOTIFY exclusionsChanged)
    Q_PROPERTY(QString modelName READ modelNameText WRITE setModelNameText NOTIFY modelNameChanged)
    Q_PROPERTY(bool isAutomaticReviewRunning READ isAutomaticReviewRunning NOTIFY isAnalyzingChanged)
    Q_PROPERTY(QString setupAccountScope READ setupAccountScopeText NOTIFY storeChanged)
    Q_PROPERTY(quint64 stateRevision READ stateRevision NOTIFY stateChanged)
    Q_PROPERTY(quint64 imageRevision READ imageRevision NOTIFY imagesChanged)
    Q_PROPERTY(bool setupResearchInProgress READ setupResearchInProgress NOTIFY setupResearchInProgressChanged)
    Q_PROPERTY(QStringList preparingWorkflowIDs READ preparingWorkflowIDList NOTIFY preparingWorkflowIDsChanged)

public:
    // ---- State (AppModel+State.cpp): keys, texts, fixed values, what the views read and write ----
    // Settings keys and the values the model starts from.
    static constexpr std::string_view exclusionsKey = "exclusions";
    static constexpr std::string_view modelNameKey = "modelName";
    static constexpr std::string_view keyIsSavedKey = "keyIsSaved";
    static constexpr std::string_view modelMigrationKey = "solTrialConfigured";
    static constexpr std::string_view screenshotsKeySuffix = ".screenshots";
    static constexpr std::string_view defaultModelName = "gpt-6.1-sol";

    // Texts the model shows.
    static constexpr std::string_view readyStatus = "Ready when you are";
    static constexpr std::string_view initialPermissionDetail
        = "Use Check access to verify this running build with this X11 desktop.";
    static constexpr std::string_view initialCaptureTiming = "Capture timing will appear after observation starts.";
    static constexpr std::string_view pausedStatus = "Paused · nothing is being captured";
    static constexpr std::string_view analysisCancelledStatus = "Analysis cancelled";
    static constexpr std::string_view accessVerifiedDetail = "X11 screen access verified for this running app.";
    static constexpr std::string_view accessDeniedDetail
        = "This desktop denied screen access. Log in to an X11 desktop instead of Wayland, then restart Tavrin.";
    static constexpr std::string_view accessDeclinedDuringCaptureDetail
        = "This desktop declined screen access. Log in to an X11 desktop instead of Wayland, then restart Tavrin.";
    static constexpr std::string_view storageUnavailableError
        = "Local storage is unavailable. Restart the app before observing.";
    static constexpr std::string_view historyLoadingError = "Your history is still loading. Try again in a moment.";
    static constexpr std::string_view historyUnavailableError
        = "Local history is unavailable. Restart Tavrin before observing again.";
    static constexpr std::string_view automaticReviewAttention
        = "Automatic review needs attention. Check Settings to continue.";
    static constexpr std::string_view automaticSuggestionsPausedStatus
        = "Automatic suggestions paused. Check Settings.";
    static constexpr std::string_view automaticReviewWaitingStatus
        = "Automatic review is waiting. Your work is saved.";
    static constexpr std::string_view saveFailedPrefix = "Could not save history. Observation paused: ";
    static constexpr std::string_view clearScreenshotsFailedPrefix = "Could not clear the local screenshots: ";
    static constexpr std::string_view captureAttentionStatus = "Capture needs attention";
    static constexpr std::string_view waitingCaptureTiming = "Waiting for a readable work window.";
    static constexpr std::string_view waitingStatus = "Watching locally · waiting for your next work window";

    // The loop's fixed values, in seconds.
    static constexpr double captureTimerInterval = 0.5;
    static constexpr double clickCaptureDelay = 0.45;
    static constexpr double pendingClickLifetime = 3;
    static constexpr std::size_t pendingClickLimit = 8;
    static constexpr double pointerLifetime = 1.5;
    static constexpr double activationCaptureDelay = 0.8;
    static constexpr double shortestClickCaptureDelay = 0.01;
    static constexpr double timingRefreshInterval = 30;
    // A minute without a capture written folds the capture journal into the
    // state document, so that a pause in the work leaves the document whole.
    static constexpr double journalIdleSeconds = 60;

    // Published values.
    const SavedState& state() const { return m_state; }
    const std::vector<AnalysisImage>& screenshots() const { return m_screenshots; }
    const std::vector<AnalysisImage>& automaticImages() const { return m_automaticImages; }
    bool isWatching() const { return m_isWatching; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    // Whole seconds until a rate-limited or busy request of the running
    // review is sent again; 0 while no such wait runs.
    int retryWaitSeconds() const { return m_retryWaitSeconds; }
    bool isRemovingData() const { return m_isRemovingData; }
    // True while a scope's history is read off the GUI thread: the model has
    // no store yet, and what needs the history waits for it or is refused.
    bool isLoadingHistory() const { return m_isLoadingHistory; }
    // True from the publication of a history just loaded until what
    // start-up's rules changed in it is written back (or failed to be);
    // what waits for the history waits for this too.
    bool isWritingHistoryBack() const { return m_isWritingHistoryBack; }
    bool permissionGranted() const { return m_permissionGranted; }
    bool controlPermissionGranted() const { return m_controlPermissionGranted; }
    bool isCheckingPermission() const { return m_isCheckingPermission; }
    const std::string& permissionDetail() const { return m_permissionDetail; }
    const std::string& status() const { return m_status; }
    const std::string& captureTiming() const { return m_captureTiming; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::string& selectedTab() const { return m_selectedTab; }
    bool isDemo() const { return m_isDemo; }
    const std::string& apiKey() const { return m_apiKey; }
    bool keyIsSaved() const { return m_keyIsSaved; }
    // A save or removal of the key waits on the keyring (perhaps on its
    // unlock prompt); the key buttons do nothing meanwhile.
    bool keyBusy() const { return m_keyBusy; }
    const std::string& signinEmail() const { return m_signinEmail; }
    const std::string& signinCode() const { return m_signinCode; }
    const std::optional<std::string>& signinChallenge() const { return m_signinChallenge; }
    bool signinBusy() const { return m_signinBusy; }
    const std::optional<std::string>& signinError() const { return m_signinError; }
    bool signedIn() const { return m_signedIn; }
    const std::string& signedInEmail() const { return m_signedInEmail; }
    Date signinResendAt() const { return m_signinResendAt; }
    const std::set<std::string>& preparingWorkflowIDs() const { return m_preparingWorkflowIDs; }
    const std::string& backgroundStatus() const { return m_backgroundStatus; }
    const std::optional<std::string>& backgroundError() const { return m_backgroundError; }
    // Why the last automatic review or guide failed, while its hold or
    // attention notice stands; kept in memory only.
    const std::optional<BackgroundFailureReason>& backgroundFailureReason() const { return m_backgroundFailureReason; }
    bool automaticSuggestions() const { return m_automaticSuggestions; }
    bool includeScreenshotsAutomatically() const { return m_includeScreenshotsAutomatically; }
    const std::string& exclusions() const { return m_exclusions; }
    const std::string& modelName() const { return m_modelName; }

    // The views write these; each setting's change handler runs on every
    // assignment, also of an equal value.
    void setState(SavedState state);
    void setScreenshots(std::vector<AnalysisImage> screenshots);
    void setError(std::optional<std::string> error);
    void setSelectedTab(std::string tab);
    void setIsDemo(bool isDemo);
    void setApiKey(std::string key);
    void setSigninEmail(std::string email);
    void setSigninCode(std::string code);
    void setAutomaticSuggestions(bool enabled);
    void setIncludeScreenshotsAutomatically(bool include);
    void setExclusions(std::string exclusions);
    void setModelName(std::string name);

    // What start-up read.
    Date signinExpiresAt() const { return m_signinExpiresAt; }
    const std::optional<std::string>& serviceURL() const { return m_serviceURL; }
    const std::optional<AIServiceConfiguration>& aiService() const { return m_aiService; }
    // Why the build's AI service was refused, when it was.
    const std::exception_ptr& aiConfigurationError() const { return m_aiConfigurationError; }
    bool allowExternalWork() const { return m_allowExternalWork; }
    const std::optional<IsolatedAnalysisRuntime>& isolatedAnalysisRuntime() const { return m_isolatedAnalysisRuntime; }
    const std::shared_ptr<LocalStore>& store() const { return m_store; }
    // The automatic review in flight, as saved.
    const std::optional<BackgroundReviewBatch>& backgroundBatch() const { return m_backgroundBatch; }

    std::uint64_t stateRevision() const { return m_stateRevision; }
    std::uint64_t imageRevision() const { return m_imageRevision; }
    bool isAutomaticReviewRunning() const { return m_automaticReviewRunning; }
    // The open store's scope identity, "" without one: the account scope of
    // setup guides.
    std::string setupAccountScope() const;

    // The delegate's restart routine; the model never calls it.
    std::function<void()> restartApp;

    // Writes `state` through the open store, synchronously; a failure pauses
    // observation and reports it.
    void persist();
    // Queues the same write behind the store's other writes and returns at
    // once, for a state that may be tens of megabytes; a failure pauses
    // observation and reports it when the write completes.
    void persistAside();

    // ---- Start-up (AppModel+Startup.cpp): the platform, the options, construction ----
    // Everything outside the process that the model uses. All of it must
    // outlive the model; the model calls it on the GUI thread only (the
    // worker pool runs the screen access check, and a thread of its own the
    // accessibility check).
    struct Platform {
        MainExecutor& main;
        const Clock& clock;
        SettingsStore& settings;
        BundleInfo bundle;
        CaptureService& capture;
        // The GUI thread's own desktop: front application and idle time.
        Desktop& desktop;
        WorkInteractionMonitor& clicks;
        WorkerPool& workers;
        // Whether this process may read other applications' controls; with
        // `true` the desktop is asked to allow it first. Called on a thread
        // of its own, never the GUI thread: it may wait on the desktop's buses.
        std::function<bool(bool prompt)> isAccessibilityTrusted;
        std::function<void()> openAccessibilitySettings;
        // Where scope folders live; none for the user's default.
        std::optional<std::filesystem::path> storageRoot;
        // How times are shown: an ICU locale id ("en_US") and an IANA zone.
        std::string localeID = "en_US";
        std::string timeZoneID = "UTC";
        // The desktop keyring, which holds the user's OpenAI key and the
        // service's session token.
        std::shared_ptr<Keyring> keyring;
        // The HTTPS client of every AI request that no relay or isolated
        // runtime carries.
        std::shared_ptr<HttpTransport> network;
        // Starts the watch on sleep, screen sleep and user switching; none
        // gives no such notices.
        SessionMonitorStarter monitorSession;
        // Turns a file the user picked into an attached screenshot; none:
        // no file can be opened.
        const ImageImport* imageImport = nullptr;
        // Opens a folder in the desktop's file browser and calls its second
        // argument, from any thread, with whether a file browser opened.
        std::function<void(const std::filesystem::path&, std::function<void(bool)>)> openFolder;
    };

    // Which history a launch opens: the scope of the build's service and
    // of the account last signed in to it, under the storage root.
    struct HistoryScope {
        std::optional<std::string> serviceURL;
        std::optional<std::string> email;
        std::optional<std::filesystem::path> storageRoot;
        bool operator==(const HistoryScope&) const = default;
    };
    static HistoryScope launchScope(
        const BundleInfo& bundle, const SettingsStore& settings, std::optional<std::filesystem::path> storageRoot);

    // The history's read, begun before the model exists so that it runs
    // while the window is built: opens `scope` and queues the reading of
    // its files, which writes nothing. Never throws; a scope that does not
    // open is reported by the model that takes the read over. Only a copy
    // that holds the single-instance lease may begin it, since the running
    // copy owns the files until then.
    struct LaunchRead;
    static std::shared_ptr<LaunchRead> beginLaunchRead(HistoryScope scope, std::shared_ptr<const Clock> clock);

    struct Options {
        // False isolates the model: no configuration from the build, no
        // permission probes, no capture, no network.
        bool allowExternalWork = true;
        // Kept only for an isolated model given a store.
        std::optional<IsolatedAnalysisRuntime> isolatedAnalysisRuntime;
        // Prepares a guide on a setup job's thread; none: the application's
        // guide research. Tests replace it.
        SetupPipeline setupPipeline;
        // Whether the model follows application switches, sleep and user
        // switching by itself and runs the 60 s maintenance timer (only with
        // external work allowed).
        bool installRuntimeObservers = true;
        // The launch's read under way, if one began: the model takes it
        // over when it opens that same scope (and no store is given), else
        // drops it and reads its own.
        std::shared_ptr<LaunchRead> launchRead;
    };

    static constexpr std::string_view loadFailedPrefix = "Could not load local history: ";
    static constexpr std::string_view isolatedStoreRequired = "Isolated runtime requires an explicit local store.";

    // Reads the build's configuration and the settings (running the
    // one-time model migration), then loads the history scope: the
    // `injectedStore`, or with none the scope of the configured service and
    // remembered account under the platform's storage root. Never throws: a
    // scope that does not load is reported in `error`, and the model then
    // saves nothing. Last it starts the runtime observers when asked to.
    AppModel(Platform platform, std::shared_ptr<LocalStore> injectedStore, Options options, QObject* parent = nullptr);
    AppModel(Platform platform, std::shared_ptr<LocalStore> injectedStore);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // ---- Observation (AppModel+Observation.cpp): the loop, permissions, activation and the session ----
    // The observation loop and permissions.
    Q_INVOKABLE void start();
    Q_INVOKABLE void startOnLaunch();
    Q_INVOKABLE void pause(bool userInitiated = false);
    Q_INVOKABLE void requestPermission();
    Q_INVOKABLE void checkPermission(bool startAfterCheck = false);
    Q_INVOKABLE void openPermissionSettings();
    // Whether openPermissionSettings() opens anything on this desktop.
    bool canOpenPermissionSettings() const;
    Q_INVOKABLE void enableControlAccess();
    Q_INVOKABLE void checkControlAccess();
    // When this application becomes active again: refreshes the
    // accessibility flag and runs a re-check that an earlier operation
    // asked for.
    void applicationBecameActive();
    // Another application became active: its capture follows shortly.
    void otherApplicationActivated();
    // Sleep, screen sleep or another user's session, and the way back.
    void sessionWentAway();
    void sessionCameBack();

    // ---- Capture (AppModel+Capture.cpp): clicks that lead to a quick capture ----
    // A click in another application that may lead to a quick capture.
    struct PendingClick {
        std::int32_t pid = 0;
        Date at;
    };

    // The click cues an observation of `pid` at `timestamp` carries: its
    // process's clicks at most 3 s before it and not after it, in order.
    static std::vector<ObservationInteraction> clickCues(
        const std::vector<PendingClick>& clicks, std::int32_t pid, Date timestamp);
    // Forgets the clicks of `pid` up to `timestamp`, now stored with it.
    static void dropRecordedClicks(std::vector<PendingClick>& clicks, std::int32_t pid, Date timestamp);

    // ---- AI (AppModel+AI.cpp): readiness, the key and the connection AI work sends with ----
    // AI access. Whether the maker's service is the AI path (the account
    // panel instead of the key field); fixed for the model's life.
    bool usesIncludedAI() const;
    // Whether AI work may start now: an isolated runtime; the own key saved;
    // or a current session of the service whose account owns the open
    // store. Turns false by itself when the session expires.
    bool aiIsReady() const;

    static constexpr std::string_view openAIKeyAccount = "openai-api-key";
    static constexpr std::string_view externalAIDisabledMessage
        = "External AI is disabled for isolated lifecycle checks.";
    static constexpr std::string_view missingKeyMessage
        = "Add your OpenAI API key in Settings first. Observation works without a key.";
    static constexpr std::string_view staleSessionMessage
        = "Your Tavrin account changed while this was running. Check your account, then try again.";
    static constexpr std::string_view keySavedStatus = "API key saved in your desktop keyring";
    // Stands in for a key in service mode; the relay never sends it.
    static constexpr std::string_view servicePlaceholderKey = "tavrin-service-session";

    // What AI work sends with: the key, and the transport that carries every
    // request for the service or an isolated runtime (none: send directly
    // to the Responses endpoint with the key as the bearer key).
    struct AIConnection {
        std::string key;
        std::shared_ptr<HttpTransport> transport;
    };
    // What opening the connection reads from the keyring, decided on the GUI
    // thread: nothing for an isolated runtime, else the account of the key
    // or of the session token.
    struct AICredentialRequest {
        std::optional<AIConnection> ready;
        std::string account;
        bool service = false;
        bool userStarted = false;
        std::shared_ptr<Keyring> keyring;
    };
    // Taken right before a review or guide preparation starts; completes on
    // the GUI thread. The keyring is read on a worker, so a locked keyring's
    // unlock prompt or a service that does not answer never stops the
    // window. Fails with AnalysisError saying why AI work cannot start, with
    // AIUnavailableError while the keyring is locked or unreachable or the
    // session has ended. `userStarted`: the user has just asked for this
    // work, so the keyring may ask to be unlocked; automatic work never
    // raises the prompt.
    SharedOutcome<AIConnection> openAIConnection(bool userStarted);
    // The steps of openAIConnection, for work already off the GUI thread:
    // the request (GUI thread), the read (never the GUI thread) and the
    // connection made from what was read (GUI thread).
    AICredentialRequest aiCredentialRequest(bool userStarted) const;
    static std::optional<std::string> readAICredential(const AICredentialRequest& request);
    AIConnection aiConnectionWith(const AICredentialRequest& request, std::optional<std::string> secret);
    static constexpr std::string_view keyringLockedKeyMessage
        = "Your desktop keyring is locked, so Tavrin can’t use your saved OpenAI API key. Your work is saved; "
          "unlock the keyring to continue.";
    static constexpr std::string_view keyringLockedSigninMessage
        = "Your desktop keyring is locked, so Tavrin can’t use your saved sign-in. Your work is saved; "
          "unlock the keyring to continue.";
    static constexpr std::string_view keyringUnreachablePrefix
        = "Tavrin can’t reach your desktop keyring right now. Your work is saved; automatic suggestions resume "
          "once the keyring answers. ";
    // Automatic work waits while the keyring cannot be read: the notice it
    // showed once, until the keyring can be read again.
    const std::optional<std::string>& keyringWait() const { return m_keyringWait; }
    // The settings' key buttons; only for the own key.
    Q_INVOKABLE void saveKey();
    Q_INVOKABLE void removeKey();

    // ---- Account (AppModel+Account.cpp): signing in to the maker's service ----
    // Signing in to the maker's service, for the account panel: a code
    // mailed to `signinEmail`, verified from `signinCode`; each signed-in
    // address has a history of its own. None of them throws: outcomes are
    // published in the sign-in values, `signinError` and `status`. While
    // `signinBusy` each does nothing.
    static constexpr std::string_view signedInStatus = "Signed in to Tavrin";
    static constexpr std::string_view signedOutStatus = "Signed out";
    static constexpr std::string_view keyringSigninFailedMessage
        = "Tavrin couldn’t save your sign-in in your desktop keyring. Please sign in again.";
    static constexpr std::string_view accountSwitchDisabledMessage
        = "Account switching is disabled for isolated lifecycle checks.";
    Q_INVOKABLE void requestSigninCode();
    Q_INVOKABLE void finishSignin();
    // Abandons the code sent; the address stays.
    Q_INVOKABLE void changeSigninEmail();
    Q_INVOKABLE void signOut();

    // ---- Review (AppModel+Review.cpp): automatic review, its holds and its saved batch ----
    // Review orchestration and guide queue members that this part of the
    // model calls; their own duties complete them.
    void cancelAnalysis();
    void stopBackgroundWork();
    // Ends a running automatic review as any cancelled review ends and
    // empties the automatic review's status line; a review the user started
    // goes on.
    void stopAutomaticReview();
    void cancelSetupResearch();
    void scheduleBackgroundAnalysis();
    // Why automatic review is held back, while it is.
    std::optional<BackgroundReviewHold> reviewHold() const;
    // The time automatic work goes by: an isolated runtime's clock when one
    // is installed, else the platform's.
    Date automaticWorkNow() const;
    void handleBackgroundFailure(const std::exception_ptr& error, std::string_view stage);
    // The hold the dashboard shows: none while automatic suggestions are off.
    std::optional<BackgroundReviewHold> automaticReviewHold() const;
    // Whether the Settings action "Resume automatic review" may run.
    bool canResumeAutomaticReview() const;
    // Clears a failure or a passing hold and looks for work at once; an
    // allowance hold stays until the service renews it.
    void resumeAutomaticReview();
    // Drops the saved batch when every one of its new observations is
    // deferred for the batch's model; true when it did. Throws when the
    // batch fails its checks or the store fails.
    bool clearDeferredReviewBatchIfNeeded();
    // Cuts a saved batch of the earlier format that is too large for one
    // request down to its first window. Throws when that fails; the old
    // batch then stays.
    void partitionSavedReview();
    // Takes the batch saved in the open scope, read at start-up.
    void setBackgroundBatch(std::optional<BackgroundReviewBatch> batch) { m_backgroundBatch = std::move(batch); }

    // ---- Analysis (AppModel+Analysis.cpp): the review run ----
    // The review run (AppModel+Analysis.cpp). `analyze` returns at once: the
    // review runs on a worker and its outcome shows in the published texts
    // and the saved state. It starts nothing without a store, while a review
    // or a removal runs, in the demo, or for fewer than two work
    // observations. `taskContext` none: taken from task memory.
    static constexpr std::string_view analysisDidNotFinishPrefix = "Analysis did not finish: ";
    static constexpr std::string_view noSuggestionsStatus = "Analysis complete · more evidence may be needed";
    void analyze(const AnalysisPlan& plan, std::vector<AnalysisImage> images, bool automatic = false,
        std::optional<std::string> taskContext = std::nullopt);
    // Defers the new observations of the saved batch that a direct review
    // rejected, for `model` and the open scope, and drops the batch; true
    // when it did. False, changing nothing, when the batch is not the one
    // reviewed or may no longer be sent. Throws what the batch's checks or
    // the store threw; the state then stays as it was.
    bool deferRejectedAutomaticReview(
        const AutomaticReviewRejection& rejection, const std::vector<Activity>& entries, const std::string& model);
    // For a host that runs the model isolated with an injected runtime;
    // otherwise each does nothing and completes at once. Looks for due
    // review work now.
    void reviewSavedObservationsOffline();
    // Completes once the running review has ended, and then the guide queue
    // running at that moment.
    SharedOutcome<void> awaitOfflineAnalysisJobs();
    // Pauses observation as the user would, then completes once the review
    // and the guide queue that ran before the pause have ended.
    SharedOutcome<void> pauseAndAwaitOfflineAnalysisJobs();

    // ---- Guides (AppModel+Guides.cpp): guide research and the automatic guide queue ----
    // Guide research and the automatic guide queue (AppModel+Guides.cpp).
    // researchSetup never blocks the GUI thread: its outcome completes there
    // with the guide to show, the research error or CancellationError. A
    // stopped `caller` ends it with CancellationError once the job it waits
    // for is over; only cancelSetupResearch() stops the job itself.
    // `userStarted`: a running automatic review gives way to the guide (it
    // is stopped when the guide's job starts) instead of refusing it. False
    // (automatic work): a locked keyring fails as the AI being unavailable
    // instead of asking to be unlocked.
    SharedOutcome<ResearchedSetup> researchSetup(const Opportunity& item, const std::string& question,
        const std::string& answer, bool forceRefresh, std::stop_token caller = {}, bool userStarted = true);
    // Researches in the background and records a failure under the
    // suggestion; does nothing while a guide is prepared or a review runs.
    void retrySetupGuide(const Opportunity& item, const std::string& question = {}, const std::string& answer = {});
    bool setupResearchInProgress() const { return m_setupWaiters > 0; }
    // Requests inside the job stage, per suggestion id.
    const std::map<std::string, std::int64_t>& setupWaitingByID() const { return m_setupWaitingByID; }
    // The latest cancellation of guide work, kept once finished: reviews and
    // the account switch wait for it.
    const std::optional<SharedOutcome<void>>& setupCancellationTask() const { return m_setupCancellationTask; }
    // Starts a queue run over the saved result, replacing a running one. A
    // preferred workflow is accepted and ignored: every run walks the whole
    // result.
    void queueBuildGuides(bool automatic, const std::optional<std::string>& preferredWorkflowID = std::nullopt);
    bool shouldAttemptSetupGuide(const std::string& identity) const;
    // Records a queued guide's failure; true when the queue must stop.
    bool handleQueuedSetupFailure(
        const std::exception_ptr& error, const std::string& workflowID, const std::string& identity, Date now);
    bool hasGuideQueueTask() const { return m_guideQueueTask.has_value(); }
    // The scheduler waits for a write: a window's cut, or a hold's end.
    bool isWritingReviewState() const { return m_reviewWrite.has_value(); }
    bool automaticGuideQueue() const { return m_automaticGuideQueue; }
    // Clears the saved failure of automatic review, unless an allowance hold
    // stands; with `allowAttentionReset` false a failure that needs the
    // user's attention is shown again instead, and a pending retry stays.
    void resetBackgroundRecovery(bool allowAttentionReset);

    // ---- Business knowledge (AppModel+BusinessKnowledge.cpp) ----
    // Business knowledge: the facts the editor lists, and its edits. Each
    // throws what recording, the notes, the guide cache or the save threw,
    // and then leaves the state as it was; an unknown or unlisted id changes
    // nothing.
    std::vector<BusinessFact> businessFacts() const;
    void confirmBusinessFact(const std::string& id);
    void removeBusinessFact(const std::string& id);
    void clearBusinessKnowledge();
    void saveBusinessMemory(const std::string& notes);
    // The one saving path of every edit: an empty memory drops business
    // knowledge and empties the guide cache, any other prunes it.
    void saveBusinessMemory(const BusinessMemory& memory);

    // ---- Maintenance (AppModel+Maintenance.cpp) ----
    // Maintenance: one pass at a time, prepared away from the GUI thread
    // over a snapshot and applied only while nothing it read has changed.
    struct PreparedMaintenance {
        SavedState state;
        std::vector<AnalysisImage> screenshots;
        std::vector<AnalysisImage> automaticImages;
        // Views in the entries `state` holds.
        ObservationIDViews retainedIDs;
    };
    static constexpr double maintenanceInterval = 60;
    // The pure pruning step of a pass, on any thread; throws the queue's
    // AnalysisError.
    static PreparedMaintenance prepareMaintenance(SavedState state, const std::vector<AnalysisImage>& screenshots,
        const std::vector<AnalysisImage>& automaticImages, std::string_view exclusions, Date now);
    // The same under the verdicts' terms, judging only the observations the
    // verdicts of earlier passes do not cover; the result is the same.
    static PreparedMaintenance prepareMaintenance(SavedState state, const std::vector<AnalysisImage>& screenshots,
        const std::vector<AnalysisImage>& automaticImages, ExclusionVerdicts& verdicts, Date now);
    // The same with what earlier passes left: a pass whose lists the whole
    // pass would leave as they are does not walk them.
    static PreparedMaintenance prepareMaintenance(SavedState state, const std::vector<AnalysisImage>& screenshots,
        const std::vector<AnalysisImage>& automaticImages, MaintenanceMemory& memory, Date now);
    void maintain(Date now);
    bool hasMaintenanceTask() const { return m_maintenanceTask.has_value(); }

    // ---- Local data (AppModel+LocalData.cpp): removals, screenshots, feedback, dashboard reads ----
    // Local data: removals, attached screenshots, feedback and what the
    // dashboard reads. Each removal's outcome completes (never fails) once
    // the removal is over.
    static constexpr std::string_view observationRemovedStatus = "Observation removed";
    // Followed by the folder's path and a full stop.
    static constexpr std::string_view dataFolderNotOpenedPrefix
        = "Tavrin couldn’t open a file browser. Your data folder is ";
    static constexpr std::string_view historyDeletedStatus = "Local history and suggestions deleted";
    static constexpr std::string_view screenshotRemovedStatus = "Screenshot removed";
    static constexpr std::string_view removeObservationFailedPrefix = "Could not finish removing the observation: ";
    static constexpr std::string_view removeScreenshotFailedPrefix = "Could not finish removing the screenshot: ";
    static constexpr std::string_view deleteHistoryFailedPrefix = "Could not delete history: ";
    static constexpr std::string_view attachStorageUnavailableError
        = "Local storage is unavailable. Restart Tavrin before attaching images.";
    static constexpr std::string_view attachLimitError
        = "You can keep up to four screenshots for this visual test. Remove one in Activity to add another.";
    static constexpr std::string_view attachPrompt
        = "Choose a screenshot to link to this observation. It stays local until selected for analysis.";
    static constexpr std::string_view unreadableImageError = "This image could not be opened.";
    static constexpr std::string_view oversizedImageError = "Choose a smaller screenshot (up to 2 MB after import).";
    static constexpr std::size_t maximumAttachedScreenshots = 4;
    static constexpr std::string_view dismissedFeedback = "dismissed";
    static constexpr std::int64_t resultVersionWithoutTaskMemory = 10;

    SharedOutcome<void> deleteActivity(const std::string& id);
    SharedOutcome<void> clearHistory();
    SharedOutcome<void> removeScreenshot(const std::string& imageID);
    void attachScreenshot(const std::string& observationID);
    void setFeedback(const std::string& id, const std::string& value);
    Q_INVOKABLE void revealData();
    // Stops background review, the running analysis and guide research;
    // completes once each of their tasks has ended.
    SharedOutcome<void> stopCloudWork();
    SavedState::Observations activities() const;
    std::uint64_t presentationRevision() const { return m_stateRevision; }
    // Where the views run their own background work and hand its results back.
    MainExecutor& mainExecutor() const { return m_platform.main; }
    // The user defaults, for the views' own remembered choices.
    SettingsStore& settingsStore() const { return m_platform.settings; }
    WorkerPool& workers() const { return m_platform.workers; }
    // The suggestions the views show: the example's in the preview, else the
    // stored result's published ones; none when there is none. One shared,
    // immutable value, made again only once what it is made from may have
    // changed, so every view that asks after a change shares it.
    std::shared_ptr<const AnalysisResult> result() const;
    AnalysisInput analysisInput() const;
    std::vector<AnalysisImage> activityScreenshots() const;
    std::int64_t blockedWorkflowCount() const;
    // The dashboard's file chooser; none: attaching ends as a cancel.
    ScreenshotPicker* screenshotPicker = nullptr;

    // ---- For tests and diagnostics of the loop ----
    const std::vector<PendingClick>& pendingClicks() const { return m_pendingClicks; }
    const std::optional<RecentControlPointer>& pendingControlPointer() const { return m_pendingControlPointer; }
    // A capture runs, or the write of the last one has not landed yet.
    bool hasCaptureTask() const
    {
        return m_captureTask.has_value() || (m_unawaitedCaptureWrite && !m_unawaitedCaptureWrite->write.isComplete());
    }
    bool hasInteractionCaptureTask() const { return m_interactionCaptureTask.has_value(); }
    bool hasCaptureTimer() const { return m_timer.has_value(); }
    std::uint64_t generation() const { return m_generation; }
    Date lastCaptureAttempt() const { return m_lastCaptureAttempt; }
    std::int64_t sessionCaptureCount() const { return m_sessionCaptureCount; }
    Date backgroundSessionStart() const { return m_backgroundSessionStart; }
    bool shouldRecheckOnActivation() const { return m_shouldRecheckOnActivation; }
    bool isCheckingControlAccess() const { return m_isCheckingControlAccess; }
    bool automaticFailure() const { return m_automaticFailure; }
    bool awake() const { return m_awake; }
    bool hasRuntimeObservers() const { return m_activationObserver || m_sessionObserver; }

Q_SIGNALS:
    void stateChanged();
    void imagesChanged();
    void storeChanged();
    void isWatchingChanged(bool isWatching);
    void isAnalyzingChanged();
    void retryWaitSecondsChanged();
    void isRemovingDataChanged();
    void isLoadingHistoryChanged();
    void isWritingHistoryBackChanged();
    void permissionGrantedChanged();
    void controlPermissionGrantedChanged();
    void isCheckingPermissionChanged();
    void permissionDetailChanged();
    void statusChanged();
    void captureTimingChanged();
    void errorChanged();
    void selectedTabChanged();
    void isDemoChanged();
    void apiKeyChanged();
    void keyIsSavedChanged();
    void keyBusyChanged();
    void signinEmailChanged();
    void signinCodeChanged();
    void signinChallengeChanged();
    void signinBusyChanged();
    void signinErrorChanged();
    void signedInChanged();
    void signedInEmailChanged();
    void signinResendAtChanged();
    void aiIsReadyChanged();
    void preparingWorkflowIDsChanged();
    void setupResearchInProgressChanged();
    void backgroundStatusChanged();
    void backgroundErrorChanged();
    void backgroundFailureReasonChanged();
    void automaticSuggestionsChanged();
    void includeScreenshotsAutomaticallyChanged();
    void exclusionsChanged();
    void modelNameChanged();

private:
    // A piece of work the model started and may cancel: its stop request,
    // and the timer it waits on, if any.
    struct ModelTask {
        std::stop_source stop;
        TimerHandle timer;
        // Completed when the task's work has ended, cancelled or not; only
        // tasks that report it (analysis, background review) set it.
        std::optional<SharedOutcome<void>> ended;
        void cancel() const
        {
            stop.request_stop();
            timer.cancel();
        }
    };
    // What a capture task carries from the moment it was decided.
    struct CaptureTicket {
        std::uint64_t generation = 0;
        std::string exclusions;
        std::optional<RecentControlPointer> pointer;
        std::stop_token stop;
        std::shared_ptr<LocalStore> store;
    };

    // A scope's files as its storage queue read them.
    struct ReadHistory {
        SavedState state;
        // The attached screenshots whose observation the state still keeps.
        std::vector<AnalysisImage> attachedImages;
        std::vector<AnalysisImage> automaticImages;
        // Why the capture journal was left out of the load, and which
        // automatic frames it left out, shown as the model's error once the
        // history is in (notice()).
        std::optional<std::string> journalNotice;
        std::optional<std::string> framesNotice;
        std::optional<std::string> notice() const;
        // The load's timeline, which the rules read while it fits the state.
        std::shared_ptr<KeptWorkflowTimeline> timeline;
        // The review batch, read by `prepare` (its failure is the load's).
        Result<std::optional<BackgroundReviewBatch>> backgroundBatch;
        // The queue's total estimate as `prepare` left it (none for a queue
        // not reconciled): the first capture would otherwise walk the whole
        // queue on the GUI thread to add it up.
        std::optional<std::int64_t> queueEstimate;
        // When the storage queue began and ended reading the files, on the
        // system clock, for the stall monitor's start-up milestones.
        double readBegan = 0;
        double readEnded = 0;
    };
    // What start-up's rules made of a history just read, to write back
    // after the history is published.
    struct HistoryWriteBack {
        SavedState state;
        std::vector<AnalysisImage> attachedImages;
        std::vector<AnalysisImage> automaticImages;
    };

    // Start-up.
    void readConfiguration();
    // Whether the screen and the controls may be read.
    void checkDesktopAccess();
    void readSettings();
    void migrateModelName();
    void restoreServiceSession();
    std::string automaticSuggestionsKey() const;
    std::string screenshotsKey() const;
    void loadHistoryScope(std::shared_ptr<LocalStore> injectedStore, std::shared_ptr<LaunchRead> launch);
    // The store of the launch scope: `launch`'s when it read that scope,
    // else one opened now, and `launch` is then let go.
    std::shared_ptr<LocalStore> openLaunchScope(std::shared_ptr<LaunchRead>& launch);
    // Start-up's rules over a history just read (sharing scope, task
    // publication, review checkpoint, frames kept), on the storage queue;
    // returns what to write back, none when the review batch failed to read
    // (the store is read-only then).
    static std::optional<HistoryWriteBack> prepareLoadedHistory(LocalStore& store, ReadHistory& history,
        const std::optional<std::string>& serviceURL, bool includeFrames, Date now);
    // Writes back what the rules made of the history, on the storage queue.
    // A failure (a full disk, say) leaves the store read-only and comes back
    // as the model's error.
    static std::optional<std::string> writeHistoryBack(LocalStore& store, const HistoryWriteBack& written);
    // The automatic frames the state's observations still keep at `now`,
    // moved out of `frames`.
    static std::vector<AnalysisImage> framesStillKept(
        std::vector<AnalysisImage> frames, const SavedState& state, Date now);
    void publishLoadedHistory(const std::shared_ptr<LocalStore>& store, Result<ReadHistory> read);
    // `timeline` is brought up to the state's lists first.
    static SavedState withPublishedTasks(
        SavedState state, KeptWorkflowTimeline& timeline, const std::string& accountScope, Date now);
    void installRuntimeObservers();
    void stopRuntimeObservers();

    // Assigning published values.
    // Tells the views that the state changed where it stands.
    void publishState();
    // The same, for a change confined to the observation lists and the
    // queue's bookkeeping (a recorded capture): the published result, which
    // reads neither, stays.
    void publishObservations();
    // `result()` made afresh.
    std::shared_ptr<const AnalysisResult> publishedResult() const;
    // Removes the review batch and the automatic frames once frames are no
    // longer included.
    void clearAutomaticScreenshotsUnlessIncluded();
    void setAutomaticImages(std::vector<AnalysisImage> images);
    void setIsWatching(bool watching);
    void setIsAnalyzing(bool analyzing);
    void setRetryWaitSeconds(int seconds);
    void setPermissionGranted(bool granted);
    void setControlPermissionGranted(bool granted);
    // Asks whether other applications' controls may be read. The buses it
    // asks may be slow to answer or not answer at all, so it is asked away
    // from the GUI thread, one check at a time; what is asked meanwhile runs
    // once the check ends. `prompt` asks the desktop to allow it first, and
    // `openSettingsWhenDenied` shows the desktop's settings if it still
    // does not.
    void checkControlAccessAway(bool prompt, bool openSettingsWhenDenied);
    void finishControlAccessCheck(bool granted, bool openSettingsWhenDenied);
    void setIsCheckingPermission(bool checking);
    void setPermissionDetail(std::string detail);
    void setStatus(std::string status);
    void setCaptureTiming(std::string timing);
    void setBackgroundStatus(std::string status);
    // Takes automatic review's failure off the dashboard: the flag, the
    // error and the status line.
    void clearBackgroundNotice();
    void setBackgroundError(std::optional<std::string> error);
    void setBackgroundFailureReason(std::optional<BackgroundFailureReason> reason);

    // QML's side of the text properties.
    QString permissionDetailText() const;
    QString statusText() const;
    QString captureTimingText() const;
    QString errorText() const;
    void setErrorText(const QString& error);
    QString selectedTabText() const;
    void setSelectedTabText(const QString& tab);
    QString apiKeyText() const;
    void setApiKeyText(const QString& key);
    QString signinEmailText() const;
    void setSigninEmailText(const QString& email);
    QString signinCodeText() const;
    void setSigninCodeText(const QString& code);
    QString signinChallengeText() const;
    QString signinErrorText() const;
    QString signedInEmailText() const;
    double signinResendAtSeconds() const { return m_signinResendAt.seconds; }
    QString backgroundStatusText() const;
    QString backgroundErrorText() const;
    QString exclusionsText() const;
    void setExclusionsText(const QString& exclusions);
    QString modelNameText() const;
    void setModelNameText(const QString& name);
    QString setupAccountScopeText() const;

    // The observation loop.
    void beginWatching();
    void scheduleTimer();
    void armCaptureTick();
    void captureTick();
    void rearmCaptureTick();
    bool tickCannotCapture(double tickUptime) const;
    bool captureIsDue(double elapsed, bool clicked);
    void invalidateCapture();
    void startInteractionMonitoring();
    void handleClick(std::int32_t pid, Date at, std::optional<RecentControlPointer> pointer);
    void scheduleInteractionCapture();
    void scheduleActivationCapture();
    void capture();
    bool mayObserve() const;
    // Drops pending clicks older than the lifetime and a pointer that is
    // stale or not of `frontPID`.
    void dropStaleClicks(Date now, std::optional<std::int32_t> frontPID);
    std::optional<std::int32_t> frontProcessID();
    // The front application's process only when a click or pointer waits
    // for it; otherwise none, without asking the display.
    std::optional<std::int32_t> frontProcessIDForClicks();
    void finishPermissionCheck(std::uint64_t generation, bool startAfterCheck, std::exception_ptr failure);

    // Recording a capture.
    void runCaptureTask(CaptureTicket ticket);
    void recordCapture(const CaptureTicket& ticket, std::optional<CapturedObservation> captured);
    // Keeps a queued write for the model's end to wait on.
    void holdStoreWrite(const SharedOutcome<void>& write);
    void finishCaptureWrite(const CaptureTicket& ticket, const std::string& app, Date timestamp);
    // Folds the journal once no capture has been written for a minute.
    void foldJournalWhenIdle();
    void prepareCaptureTimeText();
    std::string captureTimeText(Date time);
    void failCapture(const CaptureTicket& ticket, std::exception_ptr failure);
    void endCapture();
    std::string observedStatus(const std::string& app, Date timestamp);
    void endCaptureBeforeItsWrite(CaptureTicket ticket, const SharedOutcome<void>& write);
    bool unawaitedCaptureWriteLanded();
    bool reportFailedCaptureWrite();
    std::optional<std::vector<AnalysisImage>> retainedAutomaticImages(
        const CapturedObservation& captured, const Activity& recorded, const SavedState& state, Date now) const;
    struct TimingRefresh;
    void refreshWorkflowTimingAside(Date now);
    void keepTimeline(std::shared_ptr<KeptWorkflowTimeline> timeline);
    // Makes a read history's state the model's, with what its load worked
    // out for it.
    void publishReadState(ReadHistory& loaded);
    // The scheduler's window of the queue, the time it was cut at, the
    // window's plan, and whether the plan holds the two work observations a
    // review needs.
    struct QueueCut {
        Date at;
        std::optional<AutomaticReviewWindow::Window> window;
        std::optional<AnalysisPlan> plan;
        bool worthReview = false;
    };
    // What a cut was worked out from, besides the time.
    struct QueueCutInputs {
        std::uint64_t stateRevision = 0;
        std::string terms;
        std::string model;
        std::string scope;
        bool operator==(const QueueCutInputs&) const = default;
    };
    struct QueueCutAside {
        QueueCutInputs inputs;
        QueueCut cut;
        std::exception_ptr failure;
    };
    // The pass's cut of the queue; none while it is worked out on a worker.
    std::optional<QueueCut> queueCut(const std::string& model, const std::string& scope, Date now);
    void cutQueueAside(QueueCutInputs inputs, Date now);
    // A batch the scheduler cut and queued for writing, what it was cut
    // under once its attempt was recorded, and its window's plan.
    struct WrittenCut {
        QueueCutInputs inputs;
        bool includeImages = false;
        AnalysisPlan plan;
    };
    // The plan of the saved batch when it is the one just cut and nothing
    // it was checked against has changed since; none otherwise.
    std::optional<AnalysisPlan> planOfUnchangedCut();
    // Queues the batch's check and write; a failure is the write's.
    SharedOutcome<void> queueReviewBatchSave(BackgroundReviewBatch batch);
    // Completes once both writes, queued in this order, have.
    SharedOutcome<void> bothWritten(const SharedOutcome<void>& first, const SharedOutcome<void>& second);
    // For a complete write.
    static bool hasFailed(const SharedOutcome<void>& write);
    // Reads only the queue's lists, on any thread.
    static QueueCut cutQueue(ReviewQueueWalk& walk, const SavedState& state, const QueueCutInputs& inputs, Date now);

    // Maintenance.
    struct MaintenanceSnapshot;
    // What the passes' exclusion terms decided so far; created by the
    // first pass, used by one pass at a time on a worker.
    struct MaintenanceVerdicts;
    void pruneScreenshots();
    void installMaintenanceTimer();
    bool maintenanceStillApplies(const MaintenanceSnapshot& snapshot) const;
    void applyMaintenance(const MaintenanceSnapshot& snapshot, PreparedMaintenance prepared);
    void failMaintenance(const MaintenanceSnapshot& snapshot, std::exception_ptr failure);

    // Local data.
    void setIsRemovingData(bool removing);
    void finishDeletingActivity(const std::shared_ptr<LocalStore>& store, const std::string& id, SharedOutcome<void> done);
    void finishRemovingScreenshot(
        const std::shared_ptr<LocalStore>& store, const AnalysisImage& image, SharedOutcome<void> done);
    void finishClearingHistory(SharedOutcome<void> done);
    // Cleans the reply cache of `cachedIDs` and the evidence ledger of
    // `ledgerIDs` and `images` on a worker, then reports `status` or the
    // failure with `failurePrefix` and ends the removal.
    void cleanRemovedReferences(const std::shared_ptr<LocalStore>& store, std::set<std::string> cachedIDs,
        std::set<std::string> ledgerIDs, std::vector<AnalysisImage> images, std::string status,
        std::string_view failurePrefix, SharedOutcome<void> done);
    void endRemoval(SharedOutcome<void> done);
    void failRemoval(std::string_view prefix, const std::exception_ptr& failure);
    // Whether a screenshot may be attached now; sets the error when not.
    bool mayAttachScreenshot();
    void importScreenshot(const std::string& observationID, const std::filesystem::path& file);

    // AI access.
    class GuardedServiceTransport;
    std::optional<std::string> openScopeIdentity() const;
    // Ends the service session after the service rejected its token.
    void invalidateSignin();
    void setKeyIsSaved(bool saved);
    void setKeyBusy(bool busy);
    // Runs `change` on the keyring away from the GUI thread (a locked keyring
    // asks to be unlocked first) with the key busy meanwhile; `applied` runs
    // on the GUI thread once it succeeded, a failure becomes the error.
    void changeKeyAway(std::function<void(Keyring&)> change, std::function<void()> applied);
    void setSignedIn(bool signedIn);
    void setSigninExpiresAt(Date expiresAt);
    void watchAIReadiness();
    // Automatic work stops until the keyring can be read; said once.
    void waitForKeyring(const AIUnavailableError& error);
    void endKeyringWait();
    // Reads the credential again while automatic work waits for the
    // keyring, at most one read at a time; `userStarted` may raise the
    // unlock prompt, and a read that succeeds resumes automatic review.
    void checkKeyring(bool userStarted);
    void refreshAIReadiness();
    void scheduleReadinessExpiry();

    // Guide research: a job's view of its model, which it reads and writes
    // only on the GUI thread and only while `alive`.
    struct SetupJobContext {
        AppModel* model;
        Liveness::Token alive;
        MainExecutor& main;
        SetupPipeline pipeline;
        bool userStarted;
        std::stop_token stop;
    };
    struct GuideQueueRun;
    void continueSetupResearch(const Opportunity& current, bool answered, bool forceRefresh, bool userStarted,
        std::uint64_t token, std::stop_token caller, SharedOutcome<ResearchedSetup> outcome);
    // The guide research of the application: over the AI connection's
    // transport or the platform's HTTPS client, with the reply cache of the
    // open store.
    SetupPipeline standardSetupPipeline() const;
    void enterSetupWait(const std::string& id);
    void leaveSetupWait(const std::string& id);
    static ResearchedSetup performSetup(const SetupJobContext& job, const Opportunity& item, const std::string& memory,
        const std::optional<BusinessMemory>& businessMemory, const std::string& selectedModel, std::uint64_t token,
        bool forceRefresh);
    SetupUsageRecorder::Report setupUsageReport(std::uint64_t token);
    ResearchedSetup storeResearchedSetup(const ResearchedSetup& guide, const SetupPipelineRun& run);
    QStringList preparingWorkflowIDList() const;
    void continueGuideQueue(const std::shared_ptr<GuideQueueRun>& run);
    void finishQueuedAttempt(const std::shared_ptr<GuideQueueRun>& run, const std::string& id,
        const std::string& identity, const SharedOutcome<ResearchedSetup>& attempt);
    void endGuideQueue(const GuideQueueRun& run);
    // The review run: one record per run, shared by its posted steps and
    // its worker; it completes `ended` when the last of them lets it go.
    struct ReviewRun;
    void beginReviewRun(const std::shared_ptr<ReviewRun>& run);
    void finishReviewRun(const ReviewRun& run, const SharedOutcome<AnalysisResult>& outcome);
    // The result steps; false when the result was dropped as stale.
    bool storeReviewResult(const ReviewRun& run, const AnalysisResult& result);
    void failReviewRun(const ReviewRun& run, const std::exception_ptr& error);
    // A review that could not open its connection, before anything was sent.
    void refuseReviewConnection(const std::exception_ptr& error, bool automatic);
    bool reviewRunIsCurrent(const ReviewRun& run) const;
    void recordReviewElapsedTime();
    bool runsOffline() const;
    // Sends the saved batch for review, through `plan` when it is the
    // batch's; a batch the run would refuse is dropped, its observations
    // staying pending.
    void sendSavedReviewBatch(std::optional<AnalysisPlan> plan = std::nullopt);
    void scheduleBackgroundAnalysis(bool holdExpired);
    // Holds the scheduler until `write` is in; see AppModel+Review.cpp.
    void awaitReviewWrite(
        const SharedOutcome<void>& write, bool holdExpired, std::function<void(const std::exception_ptr&)> failed);
    // Pauses observation with the save-failed message.
    void reportSaveFailure(const std::exception_ptr& failure);
    // Which of `entries` are permitted for automatic review: views in
    // `state`'s list of queued ids.
    static ObservationIDViews automaticPermittedIDs(const SavedState& state, std::span<const Activity> entries);
    // Automatic review's saved batch, against the open store.
    bool savedBatchIsPermitted(const BackgroundReviewBatch& batch) const;
    // Deletes the batch file, then forgets the batch; throws when the store
    // fails.
    void removeSavedReviewBatch();
    // Sign-in and the account's history.
    AIServiceAuthentication signinClient() const;
    void acceptSigninSession(std::uint64_t generation, SigninSession session);
    void establishSigninSession(const SigninSession& session);
    void forgetUnsavedSession(std::uint64_t generation, const SigninSession& session);
    void endSignedOutSession(const std::string& account, std::optional<std::string> token);
    void setSigninChallenge(std::optional<std::string> challenge);
    void setSigninBusy(bool busy);
    void setSigninError(std::optional<std::string> error);
    void setSignedInEmail(std::string email);
    void setSigninResendAt(Date resendAt);
    // Pauses observation, ends the cloud work and the capture in flight, and
    // opens the history of `email` (none: the signed-out history). Fails
    // with the reason the new history did not open, leaving none open.
    SharedOutcome<void> switchHistory(const std::optional<std::string>& email);
    void dropHistoryScope();
    // Runs `then` on the GUI thread once no capture is in flight.
    void whenCaptureEnds(Closure then);
    // Runs `then` on the GUI thread once every write and read queued on a
    // store's queue has finished.
    void whenStoreWorkEnds(Closure then);
    // Runs `then` on the GUI thread once no switch of history is under way,
    // also when the model is gone meanwhile (`then` checks): a removal
    // asked for while one history closes must not reach it while its queue
    // drains.
    void afterHistorySwitch(Closure then);
    // Opens the store of `email` on a worker, then reads it as a switch does.
    void openHistoryScope(const std::optional<std::string>& email, bool resume, SharedOutcome<void> done);
    void readSwitchedHistory(std::shared_ptr<LocalStore> store, bool resume, SharedOutcome<void> done);
    // The rules over a history opened by a change of account, and its
    // writing, on the storage queue before it is published: the queue goes
    // unless its recorded sharing scope is the current one, the frames
    // follow the setting, the tasks are published again. Any failure fails
    // the switch. A load overtaken meanwhile writes nothing more.
    static void prepareSwitchedHistory(LocalStore& store, ReadHistory& history,
        const std::optional<std::string>& serviceURL, bool includeFrames, Date now, std::stop_token overtaken);
    void publishSwitchedHistory(
        const std::shared_ptr<LocalStore>& store, Result<ReadHistory> read, bool resume, SharedOutcome<void> done);

    // Loading a history off the GUI thread. Reading a full history takes
    // seconds, so the window answers meanwhile. `prepare`, if given, works
    // on what was read, still on `store`'s queue; `publish` then runs on the
    // GUI thread with the result, or its failure. What `prepare` gives to
    // write back is written after that, in the same job, so no write that
    // the published history leads to can come before it. A read that
    // another load or the history's drop overtook is dropped, and so is one
    // that outlives the model: `overtaken` runs instead, without the model.
    // A `launch` read of `store` already queued is taken instead of reading
    // the files again.
    void readHistoryAway(std::shared_ptr<LocalStore> store,
        UniqueFunction<void(const std::shared_ptr<LocalStore>&, Result<ReadHistory>)> publish, Closure overtaken = {},
        UniqueFunction<std::optional<HistoryWriteBack>(LocalStore&, ReadHistory&, std::stop_token)> prepare = {},
        std::shared_ptr<LaunchRead> launch = {});
    // The file work of opening a scope, for its storage queue: every file
    // read and verified, and the attached screenshots of observations gone
    // dropped.
    static ReadHistory readHistoryFiles(LocalStore& store);
    // Ends the loading state and, unless the history is still being written
    // back, runs what waited for it.
    void finishHistoryLoad();
    // Ends the writing back: its failure becomes the error, then what
    // waited for the history runs.
    void finishHistoryWriteBack(std::optional<std::string> failure);
    void setIsLoadingHistory(bool loading);
    void setIsWritingHistoryBack(bool writing);
    // Runs `then` on the GUI thread once no history is loading or being
    // written back after its load: at once when none is, else after the
    // load's result (or failure) is published and what start-up's rules
    // changed is written (or failed to be).
    void whenHistoryLoaded(Closure then);
    // While the history loads: runs `start` once it is in, unless observation
    // is paused meanwhile, and says true; else false.
    bool startOnceHistoryLoaded(void (AppModel::*start)());

    Platform m_platform;
    Liveness m_liveness;

    SavedState m_state;
    // What captures keep about m_state as they record into it; emptied
    // whenever the state is replaced.
    SavedState::RecordingBounds m_recordingBounds;
    CaptureWriter m_captureWriter;
    std::vector<AnalysisImage> m_screenshots;
    std::vector<AnalysisImage> m_automaticImages;
    bool m_isWatching = false;
    bool m_isAnalyzing = false;
    int m_retryWaitSeconds = 0;
    bool m_isRemovingData = false;
    bool m_isLoadingHistory = false;
    // Counts loads begun and dropped: only the current one's result lands.
    std::uint64_t m_historyLoadGeneration = 0;
    // Stopped when the current load is overtaken, for its `prepare`.
    std::stop_source m_historyLoadStop;
    // Completed once a load's read, and its writing back, have handed their
    // results to the GUI executor; the model waits for them when it goes, as
    // for capture writes.
    std::vector<SharedOutcome<void>> m_historyReads;
    // The switch of history under way, from the pause to the new history
    // opened.
    std::optional<SharedOutcome<void>> m_historySwitch;
    std::vector<Closure> m_historyLoadWaiters;
    // The published history is being written back on its storage queue;
    // what waits for the history waits for that too, so that it neither
    // blocks behind the write nor starts observing a history that could
    // not be written.
    bool m_isWritingHistoryBack = false;
    // Observation asked to start while the history loaded; pausing takes
    // the request back.
    bool m_startOnceLoaded = false;
    bool m_permissionGranted = false;
    bool m_controlPermissionGranted = false;
    bool m_isCheckingControlAccess = false;
    struct ControlAccessCheck {
        bool prompt = false;
        bool openSettingsWhenDenied = false;
    };
    std::optional<ControlAccessCheck> m_nextControlAccessCheck;
    bool m_isCheckingPermission = false;
    std::string m_permissionDetail{initialPermissionDetail};
    std::string m_status{readyStatus};
    std::string m_captureTiming{initialCaptureTiming};
    std::optional<std::string> m_error;
    std::string m_selectedTab = "Overview";
    bool m_isDemo = false;
    std::optional<AnalysisResult> m_demoResult; // the preview's one copy of the example result
    // What `result()` last made, and the revision of its inputs it was made
    // at. Every change of the state but a recorded capture moves the
    // revision, and so does entering or leaving the preview.
    mutable std::shared_ptr<const AnalysisResult> m_publishedResult;
    mutable std::optional<std::uint64_t> m_publishedResultAt;
    std::uint64_t m_resultInputsRevision = 0;
    std::string m_apiKey;
    bool m_keyIsSaved = false;
    bool m_keyBusy = false;
    std::string m_signinEmail;
    std::string m_signinCode;
    std::optional<std::string> m_signinChallenge;
    bool m_signinBusy = false;
    std::optional<std::string> m_signinError;
    bool m_signedIn = false;
    std::string m_signedInEmail;
    Date m_signinResendAt = Date::distantPast;
    Date m_signinExpiresAt = Date::distantPast;
    std::uint64_t m_signinGeneration = 0;
    std::uint64_t m_aiSessionGeneration = 0;
    std::set<std::string> m_preparingWorkflowIDs;
    std::string m_backgroundStatus;
    std::optional<std::string> m_backgroundError;
    std::optional<BackgroundFailureReason> m_backgroundFailureReason;
    bool m_automaticSuggestions = true;
    bool m_includeScreenshotsAutomatically = true;
    std::string m_exclusions;
    std::string m_modelName{defaultModelName};

    const bool m_allowExternalWork;
    std::optional<IsolatedAnalysisRuntime> m_isolatedAnalysisRuntime;
    std::optional<std::string> m_serviceURL;
    std::optional<AIServiceConfiguration> m_aiService;
    std::exception_ptr m_aiConfigurationError;
    std::shared_ptr<LocalStore> m_store;
    std::optional<BackgroundReviewBatch> m_backgroundBatch;
    // The write the scheduler waits for, while it is queued: the state a
    // window was just cut with, or a hold's end.
    std::optional<SharedOutcome<void>> m_reviewWrite;
    std::optional<WrittenCut> m_writtenCut;
    // What the scheduler's last walk of the queue found; none while the
    // walk is away on a worker.
    std::unique_ptr<ReviewQueueWalk> m_reviewQueueWalk = std::make_unique<ReviewQueueWalk>();
    // The cut a worker brought back, until the pass it starts takes it.
    std::optional<QueueCutAside> m_queueCutAside;

    std::optional<TimerHandle> m_timer;
    // The uptime of the capture timer's next tick, on the timer's grid.
    double m_tickDue = 0;
    // The display's last answer to how long the user has been idle, and the
    // uptime at which it was asked.
    struct IdleReading {
        double askedAt = 0;
        double seconds = 0;
    };
    std::optional<IdleReading> m_idleReading;
    std::optional<TimerHandle> m_maintenanceTimer;
    std::optional<ModelTask> m_maintenanceTask;
    std::shared_ptr<MaintenanceVerdicts> m_maintenanceVerdicts;
    std::uint64_t m_stateRevision = 0;
    std::uint64_t m_imageRevision = 0;
    std::optional<ModelTask> m_captureTask;
    // Capture and other queued state writes still on a store's queue; the model
    // waits for them when it goes, since each reports to the GUI executor,
    // which may go next.
    std::vector<SharedOutcome<void>> m_captureWrites;
    // The write of a capture that ended without waiting for it; the next
    // capture starts once it landed.
    struct UnawaitedCaptureWrite {
        SharedOutcome<void> write;
        CaptureTicket ticket; // without its store
        std::weak_ptr<LocalStore> store;
    };
    std::optional<UnawaitedCaptureWrite> m_unawaitedCaptureWrite;
    bool m_captureWaitsForWrite = false;
    TimerHandle m_idleFold;
    std::optional<ModelTask> m_analysisTask;
    std::optional<ModelTask> m_backgroundTask;
    std::optional<ModelTask> m_guideQueueTask;
    std::uint64_t m_guideQueueGeneration = 0;
    // The queue's answers per suggestion, kept from walk to walk.
    GuideQueueVerdicts m_guideQueueVerdicts;
    std::uint64_t m_setupGeneration = 0;
    std::optional<SharedOutcome<void>> m_setupCancellationTask;
    // Request and job threads hold the actor too, so a model destroyed
    // mid-job leaves no thread on freed memory.
    std::shared_ptr<SetupJobs> m_setupJobs;
    SetupPipeline m_setupPipeline;
    std::int64_t m_setupWaiters = 0;
    std::map<std::string, std::int64_t> m_setupWaitingByID;
    std::uint64_t m_backgroundGeneration = 0;
    bool m_automaticGuideQueue = false;
    Date m_backgroundSessionStart;
    Date m_lastPreparationAttempt = Date::distantPast;
    Date m_lastAutomaticReview = Date::distantPast;
    bool m_automaticFailure = false;
    bool m_automaticReviewRunning = false;
    std::vector<PendingClick> m_pendingClicks;
    std::optional<RecentControlPointer> m_pendingControlPointer;
    std::optional<ModelTask> m_interactionCaptureTask;
    std::optional<ModelTask> m_activationTask;
    std::uint64_t m_generation = 0;
    std::uint64_t m_analysisGeneration = 0;
    Date m_lastCaptureAttempt = Date::distantPast;
    std::optional<Date> m_lastSuccessfulCapture;
    Date m_lastTimingRefresh = Date::distantPast;
    bool m_isRefreshingTiming = false;
    // The last refresh's timeline, while no refresh holds it and it still
    // fits the state's lists.
    std::shared_ptr<KeptWorkflowTimeline> m_keptTimeline;
    // The status line's time formatter, made on a worker when observation
    // begins.
    std::shared_ptr<TimeOfDayText> m_captureTimeText;
    std::int64_t m_sessionCaptureCount = 0;
    bool m_awake = true;
    bool m_shouldRecheckOnActivation = false;
    std::unique_ptr<FrontApplicationMonitor> m_activationObserver;
    std::unique_ptr<SessionMonitor> m_sessionObserver;

    // AI access.
    bool m_aiIsReady = false;
    std::optional<std::string> m_keyringWait;
    bool m_keyringCheckRunning = false;
    std::unique_ptr<KeyringWatch> m_keyringWatch;
    TimerHandle m_readinessExpiry;
    // Stops the sign-in service's calls when the model goes.
    std::stop_source m_accountStop;
    std::vector<Closure> m_captureEndWaiters;
};

} // namespace skeinwell
