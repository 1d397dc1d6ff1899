#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>
#include <utility>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Desktop/Desktop.hpp"
#include "SkeinwellRuntime/Capture/WorkInteractionMonitor.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// What a failed access check tells the user: the error's own text, and the
// domain and code that name its cause ("unknown", 0 for an error that is
// not the desktop's).
std::string accessCheckFailureDetail(const std::exception_ptr& failure)
{
    std::string description = "unknown error";
    std::string domain = "unknown";
    int code = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureAccessError& access) {
        description = access.what();
        domain = access.domain();
        code = access.code();
    } catch (const std::exception& other) {
        description = other.what();
    } catch (...) {
    }
    return "Could not verify access: " + description + " (" + domain + ", " + std::to_string(code)
        + "). Try Check access again.";
}

} // namespace

bool AppModel::mayObserve() const { return m_isWatching && m_awake && !m_isRemovingData; }

void AppModel::start()
{
    if (m_isRemovingData || m_isWatching)
        return;
    ObservationPolicy::recordStart(m_platform.settings);
    m_shouldRecheckOnActivation = true;
    checkPermission(true);
}

void AppModel::startOnLaunch()
{
    if (!ObservationPolicy::shouldStartOnLaunch(m_platform.settings))
        return;
    if (startOnceHistoryLoaded(&AppModel::startOnLaunch))
        return;
    // A history that could not be written back at start-up stays paused.
    if (!m_store || !m_store->isWritable() || m_isRemovingData || m_isWatching || m_isDemo)
        return;
    m_shouldRecheckOnActivation = true;
    checkPermission(true);
}

bool AppModel::startOnceHistoryLoaded(void (AppModel::*start)())
{
    if (!m_isLoadingHistory)
        return false;
    m_startOnceLoaded = true;
    whenHistoryLoaded([this, start] {
        if (std::exchange(m_startOnceLoaded, false))
            (this->*start)();
    });
    return true;
}

void AppModel::pause(bool userInitiated)
{
    ObservationPolicy::recordPause(userInitiated, m_platform.settings);
    m_startOnceLoaded = false;
    stopBackgroundWork();
    setIsWatching(false);
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    invalidateCapture();
    // The captures merged while watching go into the whole document now,
    // behind any capture write still queued.
    if (m_store)
        m_captureWrites.push_back(m_store->foldJournal());
    setStatus(std::string(pausedStatus));
}

void AppModel::checkPermission(bool startAfterCheck)
{
    if (!m_allowExternalWork || m_isCheckingPermission)
        return;
    setIsCheckingPermission(true);
    const std::uint64_t generation = m_generation;
    // The check talks to the display server, so it runs off the GUI thread.
    auto check
        = m_platform.workers.submit([&capture = m_platform.capture](std::stop_token) { capture.verifyAccess(); });
    check.outcome().then(
        m_platform.main, [this, token = m_liveness.token(), generation, startAfterCheck](SharedOutcome<void> outcome) {
            if (!token.isAlive())
                return;
            std::exception_ptr failure;
            try {
                outcome.get();
            } catch (...) {
                failure = std::current_exception();
            }
            finishPermissionCheck(generation, startAfterCheck, failure);
        });
}

void AppModel::finishPermissionCheck(std::uint64_t generation, bool startAfterCheck, std::exception_ptr failure)
{
    if (!failure) {
        setPermissionGranted(true);
        setPermissionDetail(std::string(accessVerifiedDetail));
        if (startAfterCheck && generation == m_generation)
            beginWatching();
    } else {
        const std::optional<CaptureAccessError> access = errorAs<CaptureAccessError>(failure);
        if (access && access->declined()) {
            setPermissionGranted(false);
            setPermissionDetail(std::string(accessDeniedDetail));
        } else {
            setPermissionDetail(accessCheckFailureDetail(failure));
        }
        if (startAfterCheck)
            setSelectedTab("Settings");
    }
    setIsCheckingPermission(false);
}

void AppModel::requestPermission()
{
    m_shouldRecheckOnActivation = true;
    checkPermission(!m_isWatching && ObservationPolicy::shouldStartOnLaunch(m_platform.settings));
}

bool AppModel::canOpenPermissionSettings() const
{
    return m_allowExternalWork && m_platform.capture.hasPermissionSettings();
}

void AppModel::openPermissionSettings()
{
    if (!m_allowExternalWork)
        return;
    m_shouldRecheckOnActivation = true;
    m_platform.capture.openPermissionSettings();
}

void AppModel::enableControlAccess()
{
    if (!m_allowExternalWork)
        return;
    m_shouldRecheckOnActivation = true;
    checkControlAccessAway(true, true);
}

void AppModel::checkControlAccess()
{
    if (m_allowExternalWork)
        checkControlAccessAway(false, false);
}

void AppModel::checkControlAccessAway(bool prompt, bool openSettingsWhenDenied)
{
    if (m_isCheckingControlAccess) {
        // Built whole, not emplaced from nothing: clang does not count a nested
        // aggregate with member initialisers as default-constructible here.
        if (!m_nextControlAccessCheck)
            m_nextControlAccessCheck = ControlAccessCheck{};
        ControlAccessCheck& next = *m_nextControlAccessCheck;
        next.prompt = next.prompt || prompt;
        next.openSettingsWhenDenied = next.openSettingsWhenDenied || openSettingsWhenDenied;
        return;
    }
    m_isCheckingControlAccess = true;
    // A thread of its own: a bus that does not answer holds it for seconds,
    // which pool work must not.
    auto check = m_platform.workers.startDetached(
        [isTrusted = m_platform.isAccessibilityTrusted, prompt](std::stop_token) {
            if (prompt)
                isTrusted(true);
            return isTrusted(false);
        });
    check.outcome().then(m_platform.main,
        [this, token = m_liveness.token(), openSettingsWhenDenied](SharedOutcome<bool> outcome) {
            if (!token.isAlive())
                return;
            bool granted = false;
            try {
                granted = outcome.get();
            } catch (...) {
                // Cancelled at quit, or no thread to ask on: not known to be
                // allowed.
            }
            finishControlAccessCheck(granted, openSettingsWhenDenied);
        });
}

void AppModel::finishControlAccessCheck(bool granted, bool openSettingsWhenDenied)
{
    m_isCheckingControlAccess = false;
    setControlPermissionGranted(granted);
    if (!granted && openSettingsWhenDenied)
        m_platform.openAccessibilitySettings();
    if (auto next = std::exchange(m_nextControlAccessCheck, std::nullopt))
        checkControlAccessAway(next->prompt, next->openSettingsWhenDenied);
}

void AppModel::applicationBecameActive()
{
    if (!m_allowExternalWork)
        return;
    checkControlAccessAway(false, false);
    if (!m_shouldRecheckOnActivation)
        return;
    m_shouldRecheckOnActivation = false;
    checkPermission(!m_isWatching && ObservationPolicy::shouldStartOnLaunch(m_platform.settings));
}

void AppModel::otherApplicationActivated()
{
    m_pendingClicks.clear();
    m_pendingControlPointer.reset();
    scheduleActivationCapture();
}

void AppModel::sessionWentAway()
{
    m_awake = false;
    invalidateCapture();
}

void AppModel::sessionCameBack()
{
    m_awake = true;
    m_lastCaptureAttempt = Date::distantPast;
    m_idleReading.reset();
    rearmCaptureTick();
    startInteractionMonitoring();
    scheduleBackgroundAnalysis();
}

void AppModel::beginWatching()
{
    if (!m_allowExternalWork)
        return;
    // Captures recorded before the history is in would be written over it,
    // or lost when it lands: observation begins once it is in.
    if (startOnceHistoryLoaded(&AppModel::beginWatching))
        return;
    if (!m_store) {
        setError(std::string(storageUnavailableError));
        return;
    }
    setIsDemo(false);
    setIsWatching(true);
    prepareCaptureTimeText();
    m_backgroundSessionStart = m_platform.clock.now();
    m_lastPreparationAttempt = Date::distantPast;
    m_lastAutomaticReview = Date::distantPast;
    m_automaticFailure = m_state.backgroundNeedsAttention.value_or(false);
    setBackgroundError(m_automaticFailure ? std::optional<std::string>(
                           m_state.backgroundFailureMessage.value_or(std::string(automaticReviewAttention)))
                                          : std::nullopt);
    m_lastCaptureAttempt = Date::distantPast;
    m_idleReading.reset();
    m_lastSuccessfulCapture.reset();
    m_sessionCaptureCount = 0;
    m_platform.capture.diagnostics().controlHealth = {};
    m_platform.capture.diagnostics().lastControlDiagnostic.clear();
    setCaptureTiming(std::string(waitingCaptureTiming));
    setStatus(std::string(waitingStatus));
    scheduleTimer();
    startInteractionMonitoring();
    scheduleActivationCapture();
    // In a pass of the event loop of its own: watching often begins in the
    // pass that publishes the loaded history.
    m_platform.main.post([this, token = m_liveness.token()] {
        if (token.isAlive())
            scheduleBackgroundAnalysis();
    });
}

// The capture timer ticks every captureTimerInterval on a fixed grid of
// uptime, but the thread is not woken for a tick that cannot capture: one so
// soon after the last attempt that it would find a capture due only by
// running a whole interval late (and then the next tick runs at that moment
// anyway), while no click waits to bring a capture forward. A tick that runs
// late is followed an interval later, as a repeating timer's is.
void AppModel::scheduleTimer()
{
    if (!m_allowExternalWork)
        return;
    m_tickDue = m_platform.clock.uptime() + captureTimerInterval;
    armCaptureTick();
}

void AppModel::armCaptureTick()
{
    if (m_timer)
        m_timer->cancel();
    const double delay = std::max(m_tickDue - m_platform.clock.uptime(), 0.0);
    m_timer = m_platform.main.postAfter(delay, [this, token = m_liveness.token()] {
        if (token.isAlive())
            captureTick();
    });
}

void AppModel::captureTick()
{
    const double due = m_tickDue;
    capture();
    // Paused, or started again, on the way.
    if (!m_timer || m_tickDue != due)
        return;
    const double now = m_platform.clock.uptime();
    double next = due + captureTimerInterval;
    if (next <= now)
        next = now + captureTimerInterval;
    while (tickCannotCapture(next))
        next += captureTimerInterval;
    m_tickDue = next;
    armCaptureTick();
}

bool AppModel::tickCannotCapture(double tickUptime) const
{
    if (!m_pendingClicks.empty() || m_pendingControlPointer)
        return false;
    const double elapsedAtTick
        = (m_platform.clock.now() - m_lastCaptureAttempt) + (tickUptime - m_platform.clock.uptime());
    return elapsedAtTick + captureTimerInterval <= ObservationPolicy::activeInterval;
}

// A click, or a return that forgets the last attempt, may make a left-out
// tick capture: the timer goes back to the first tick of its grid still ahead.
void AppModel::rearmCaptureTick()
{
    if (!m_timer)
        return;
    const double now = m_platform.clock.uptime();
    double first = m_tickDue;
    while (first - captureTimerInterval > now)
        first -= captureTimerInterval;
    if (first == m_tickDue)
        return;
    m_tickDue = first;
    armCaptureTick();
}

void AppModel::invalidateCapture()
{
    ++m_generation;
    for (auto* task : {&m_activationTask, &m_interactionCaptureTask}) {
        if (*task)
            (*task)->cancel();
        task->reset();
    }
    m_platform.clicks.stop();
    m_pendingClicks.clear();
    m_pendingControlPointer.reset();
    // The handle stays until the task itself ends.
    if (m_captureTask)
        m_captureTask->cancel();
    m_platform.capture.resetCache();
    startInteractionMonitoring();
}

void AppModel::startInteractionMonitoring()
{
    if (!m_allowExternalWork || !mayObserve())
        return;
    m_platform.clicks.start(
        [this, token = m_liveness.token()](std::int32_t pid, Date at, std::optional<RecentControlPointer> pointer) {
            if (token.isAlive())
                handleClick(pid, at, std::move(pointer));
        });
}

void AppModel::handleClick(std::int32_t pid, Date at, std::optional<RecentControlPointer> pointer)
{
    if (!mayObserve())
        return;
    const std::optional<FrontApplication> front = m_platform.desktop.frontApplication();
    if (!front || front->processID != pid)
        return;
    if (Privacy::excluded(front->name.value_or(""), front->bundleID.value_or(""), "", m_exclusions))
        return;
    std::erase_if(m_pendingClicks, [&](const PendingClick& click) { return at - click.at > pendingClickLifetime; });
    m_pendingClicks.push_back({pid, at});
    m_pendingControlPointer = std::move(pointer);
    if (m_pendingClicks.size() > pendingClickLimit)
        m_pendingClicks.erase(m_pendingClicks.begin(),
            m_pendingClicks.begin() + static_cast<std::ptrdiff_t>(m_pendingClicks.size() - pendingClickLimit));
    rearmCaptureTick();
    scheduleInteractionCapture();
}

std::optional<std::int32_t> AppModel::frontProcessID()
{
    const std::optional<FrontApplication> front = m_platform.desktop.frontApplication();
    return front ? std::optional(front->processID) : std::nullopt;
}

std::optional<std::int32_t> AppModel::frontProcessIDForClicks()
{
    if (m_pendingClicks.empty() && !m_pendingControlPointer)
        return std::nullopt;
    return frontProcessID();
}

void AppModel::dropStaleClicks(Date now, std::optional<std::int32_t> frontPID)
{
    std::erase_if(m_pendingClicks, [&](const PendingClick& click) { return now - click.at > pendingClickLifetime; });
    if (m_pendingControlPointer
        && (m_pendingControlPointer->pid != frontPID || now > m_pendingControlPointer->at + pointerLifetime))
        m_pendingControlPointer.reset();
}

void AppModel::scheduleInteractionCapture()
{
    if (!m_allowExternalWork)
        return;
    const Date now = m_platform.clock.now();
    const std::optional<std::int32_t> front = frontProcessIDForClicks();
    dropStaleClicks(now, front);
    if (!mayObserve() || m_interactionCaptureTask)
        return;
    std::optional<Date> latest;
    for (const PendingClick& click : m_pendingClicks)
        if (click.pid == front && (!latest || click.at > *latest))
            latest = click.at;
    if (m_pendingControlPointer && (!latest || m_pendingControlPointer->at > *latest))
        latest = m_pendingControlPointer->at;
    if (!latest)
        return;
    const Date target = std::max(*latest + clickCaptureDelay, m_lastCaptureAttempt + clickCaptureDelay);
    const double delay = std::max(target - now, shortestClickCaptureDelay);

    ModelTask task;
    task.timer = m_platform.main.postAfter(
        delay, [this, token = m_liveness.token(), generation = m_generation, stop = task.stop.get_token()] {
            if (!token.isAlive() || stop.stop_requested() || generation != m_generation)
                return;
            m_interactionCaptureTask.reset();
            capture();
        });
    m_interactionCaptureTask = std::move(task);
}

void AppModel::scheduleActivationCapture()
{
    if (!m_allowExternalWork || !m_isWatching)
        return;
    if (m_activationTask)
        m_activationTask->cancel();
    ModelTask task;
    task.timer = m_platform.main.postAfter(
        activationCaptureDelay, [this, token = m_liveness.token(), stop = task.stop.get_token()] {
            if (token.isAlive() && !stop.stop_requested())
                capture();
        });
    m_activationTask = std::move(task);
}

// Idle time grows no faster than the clock, and a capture due at some idle
// time is due at any shorter one: when the last answer plus the time since
// (plus the millisecond the display truncates) already makes the capture
// due, the display is not asked again. The uptime is taken before asking,
// so the bound is never short.
bool AppModel::captureIsDue(double elapsed, bool clicked)
{
    constexpr double displayResolution = 0.001;
    const double now = m_platform.clock.uptime();
    if (m_idleReading && !(now < m_idleReading->askedAt)) {
        const double atMost = m_idleReading->seconds + displayResolution + (now - m_idleReading->askedAt);
        if (ObservationPolicy::shouldCapture(atMost, elapsed, clicked))
            return true;
    }
    m_idleReading = IdleReading{now, m_platform.desktop.secondsSinceLastInput()};
    return ObservationPolicy::shouldCapture(m_idleReading->seconds, elapsed, clicked);
}

void AppModel::capture()
{
    const StallMonitor::Task stallTask("capture tick");
    if (!m_allowExternalWork)
        return;
    const Date now = m_platform.clock.now();
    const std::optional<std::int32_t> front = frontProcessIDForClicks();
    dropStaleClicks(now, front);
    const bool clicked
        = std::ranges::any_of(m_pendingClicks, [&](const PendingClick& click) { return click.pid == front; })
        || (m_pendingControlPointer && m_pendingControlPointer->pid == front);
    if (!mayObserve() || m_captureTask || !unawaitedCaptureWriteLanded())
        return;
    // The tick comes twice as often as the shortest interval: every other
    // one is answered without asking the display how long the user is idle.
    const double elapsed = now - m_lastCaptureAttempt;
    if (!ObservationPolicy::captureCanBeDue(elapsed, clicked))
        return;
    if (!captureIsDue(elapsed, clicked))
        return;

    m_lastCaptureAttempt = m_platform.clock.now();
    CaptureTicket ticket;
    ticket.generation = m_generation;
    ticket.exclusions = m_exclusions;
    if (m_pendingControlPointer && m_pendingControlPointer->pid == front
        && ObservationControlCapturePolicy::isSettledPointer(m_pendingControlPointer->at, now)) {
        ticket.pointer = std::move(m_pendingControlPointer);
        m_pendingControlPointer.reset();
    }
    ModelTask task;
    ticket.stop = task.stop.get_token();
    m_captureTask = std::move(task);
    runCaptureTask(std::move(ticket));
}

} // namespace skeinwell
