#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Model/TimeOfDayText.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view watchingSkipPrefix = "Watching locally · ";

// Seconds as "%.2f" would write them, whatever the process locale.
std::string captureSeconds(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

bool sameOptional(const auto& a, const auto& b) { return a == b; }

} // namespace

std::vector<ObservationInteraction> AppModel::clickCues(
    const std::vector<PendingClick>& clicks, std::int32_t pid, Date timestamp)
{
    std::vector<ObservationInteraction> cues;
    for (const PendingClick& click : clicks)
        if (click.pid == pid && click.at <= timestamp && timestamp - click.at <= pendingClickLifetime)
            cues.push_back({std::string(ObservationInteraction::mouseClick), click.at});
    return cues;
}

void AppModel::dropRecordedClicks(std::vector<PendingClick>& clicks, std::int32_t pid, Date timestamp)
{
    std::erase_if(clicks, [&](const PendingClick& click) { return click.pid == pid && click.at <= timestamp; });
}

void AppModel::runCaptureTask(CaptureTicket ticket)
{
    if (!m_store) {
        pause(false);
        setError(std::string(historyUnavailableError));
        endCapture();
        return;
    }
    ticket.store = m_store;
    const Privacy::EmailScopeKey key = ticket.store->redactionScopeKey();
    CaptureRequest request{ticket.exclusions, std::vector<std::uint8_t>(key.begin(), key.end()),
        m_includeScreenshotsAutomatically && m_automaticSuggestions, ticket.pointer};
    m_platform.capture.capture(
        std::move(request), ticket.stop, [this, token = m_liveness.token(), ticket](CaptureResult outcome) {
            if (!token.isAlive())
                return;
            std::optional<CapturedObservation> captured;
            try {
                captured = outcome.take();
            } catch (...) {
                failCapture(ticket, std::current_exception());
                return;
            }
            recordCapture(ticket, std::move(captured));
        });
}

void AppModel::recordCapture(const CaptureTicket& ticket, std::optional<CapturedObservation> captured)
{
    const StallMonitor::Task stallTask("record capture");
    if (ticket.stop.stop_requested() || !m_isWatching || m_isRemovingData || ticket.generation != m_generation
        || m_store != ticket.store)
        return endCapture();

    const CaptureDiagnostics& diagnostics = m_platform.capture.diagnostics();
    const auto excluded = [&](const Activity& activity) {
        return Privacy::excluded(
            activity.app, activity.bundleID, ObservationContext::exclusionSubject(activity), m_exclusions);
    };
    if (!captured || excluded(captured->activity)) {
        setStatus(std::string(watchingSkipPrefix) + diagnostics.lastSkipReason);
        // The reason ends its sentence before the control summary starts one.
        const std::string& reason = diagnostics.lastSkipReason;
        const bool closed = !reason.empty() && std::string_view(".!?").find(reason.back()) != std::string_view::npos;
        setCaptureTiming("Last capture check: " + reason + (closed ? " " : ". ") + diagnostics.controlHealth.summary());
        return endCapture();
    }

    Activity activity = std::move(captured->activity);
    const std::vector<ObservationInteraction> cues
        = clickCues(m_pendingClicks, captured->foregroundPID, activity.timestamp);
    const std::vector<ObservationControl> controls = activity.controls.value_or(std::vector<ObservationControl>{});
    activity.attachObservationContext(controls, cues, ticket.store->redactionScopeKey());
    if (activity.hasReadableText())
        ++m_sessionCaptureCount;

    const Date now = m_platform.clock.now();
    const double processing = now - m_lastCaptureAttempt;
    std::optional<double> gap;
    if (m_lastSuccessfulCapture)
        gap = activity.timestamp - *m_lastSuccessfulCapture;
    m_lastSuccessfulCapture = activity.timestamp;
    std::string timing = "This observation session: " + std::to_string(m_sessionCaptureCount)
        + " readable samples. Last processing: " + captureSeconds(processing) + "s.";
    if (gap)
        timing
            += " Gap between last two samples: " + captureSeconds(*gap) + "s (includes idle time and skipped windows).";
    setCaptureTiming(timing + " " + diagnostics.controlHealth.summary());

    // Recorded in place: recording changes nothing when it fails, and nothing
    // reads the state before it is published below. The write takes the one
    // copy a capture makes.
    const bool automaticallyPermitted = m_automaticSuggestions && !(activity.timestamp < m_backgroundSessionStart);
    const bool startNewVisit
        = !m_state.activities.empty() && m_state.activities.back()->timestamp < m_backgroundSessionStart;
    std::optional<Activity> recorded;
    try {
        recorded = m_state.recordObservation(activity, automaticallyPermitted, startNewVisit, now, &m_recordingBounds);
    } catch (...) {
        return failCapture(ticket, std::current_exception());
    }
    std::optional<std::vector<AnalysisImage>> images;
    if (m_isWatching && m_includeScreenshotsAutomatically && m_automaticSuggestions)
        images = retainedAutomaticImages(*captured, *recorded, m_state, now);

    const LocalStoreWrite write = m_captureWriter.write(ticket.store, m_state, images);
    holdStoreWrite(write);
    publishObservations();
    if (images)
        setAutomaticImages(std::move(*images));
    dropRecordedClicks(m_pendingClicks, captured->foregroundPID, activity.timestamp);
    if (m_state.result && !m_isRefreshingTiming && now - m_lastTimingRefresh >= timingRefreshInterval)
        refreshWorkflowTimingAside(now);

    if (observedStatus(activity.app, activity.timestamp) == m_status)
        return endCaptureBeforeItsWrite(ticket, write);
    write.then(m_platform.main,
        [this, token = m_liveness.token(), ticket, app = activity.app, timestamp = activity.timestamp](
            SharedOutcome<void> outcome) {
            if (!token.isAlive())
                return;
            try {
                outcome.get();
            } catch (...) {
                return failCapture(ticket, std::current_exception());
            }
            finishCaptureWrite(ticket, app, timestamp);
        });
}

void AppModel::holdStoreWrite(const SharedOutcome<void>& write)
{
    std::erase_if(m_captureWrites, [](const SharedOutcome<void>& queued) { return queued.isComplete(); });
    m_captureWrites.push_back(write);
}

// What a refresh of the manual-time estimates reads: the state published by
// the capture that started it, without the lists and the rest it does not
// read, and the last refresh's timeline with what brings it up to that
// state.
struct AppModel::TimingRefresh {
    SavedState state;
    std::shared_ptr<KeptWorkflowTimeline> timeline;
    KeptWorkflowTimeline::Changes changes;
    std::uint64_t stateRevision = 0;
    std::uint64_t generation = 0;
    Date previousRefresh;
};

// On a full history the refresh reads tens of thousands of observations,
// longer than a frame, so it runs on a worker. Between two refreshes the
// lists mostly change by merged captures, so the worker is handed the few
// entries those replaced and puts them into the last refresh's timeline;
// only lists changed otherwise are copied (their shared entries, not the
// observations) for a new one. The estimates are the ones the refresh would
// give on the GUI thread at this capture, and they apply only while nothing
// has published the state since; otherwise the next capture refreshes
// again. The next capture's write saves them.
void AppModel::refreshWorkflowTimingAside(Date now)
{
    auto refresh = std::make_shared<TimingRefresh>();
    SavedState& read = refresh->state;
    read.removedWorkflowObservationIDs = m_state.removedWorkflowObservationIDs;
    read.businessMemory = m_state.businessMemory;
    read.result = m_state.result;
    read.taskMemory = m_state.taskMemory;
    refresh->timeline = m_keptTimeline ? std::move(m_keptTimeline) : std::make_shared<KeptWorkflowTimeline>();
    refresh->changes = refresh->timeline->changesTo(m_state);
    refresh->stateRevision = m_stateRevision;
    refresh->generation = m_generation;
    refresh->previousRefresh = m_lastTimingRefresh;
    m_lastTimingRefresh = now;
    m_isRefreshingTiming = true;

    auto work = m_platform.workers.submit([refresh](std::stop_token) {
        refresh->timeline->apply(std::exchange(refresh->changes, {}));
        refresh->state.refreshWorkflowTiming(refresh->timeline->timeline());
    });
    work.outcome().then(m_platform.main, [this, token = m_liveness.token(), refresh](SharedOutcome<void> outcome) {
        if (!token.isAlive())
            return;
        m_isRefreshingTiming = false;
        bool refreshed = true;
        try {
            outcome.get();
        } catch (...) {
            refreshed = false; // cancelled at quit, or out of memory: the next capture tries again
        }
        if (refreshed && m_generation == refresh->generation)
            keepTimeline(std::move(refresh->timeline));
        if (!refreshed || m_stateRevision != refresh->stateRevision || m_generation != refresh->generation) {
            m_lastTimingRefresh = refresh->previousRefresh;
            return;
        }
        m_state.businessMemory = std::move(refresh->state.businessMemory);
        m_state.result = std::move(refresh->state.result);
        m_state.taskMemory = std::move(refresh->state.taskMemory);
        publishState();
    });
}

// A timeline is kept only while it can serve the next refresh: one of lists
// the state no longer holds would keep their observations, removed ones
// among them, in memory.
void AppModel::keepTimeline(std::shared_ptr<KeptWorkflowTimeline> timeline)
{
    if (timeline->fits(m_state))
        m_keptTimeline = std::move(timeline);
    else
        m_keptTimeline.reset();
}

std::optional<std::vector<AnalysisImage>> AppModel::retainedAutomaticImages(
    const CapturedObservation& captured, const Activity& recorded, const SavedState& state, Date now) const
{
    std::vector<AnalysisImage> candidates;
    if (captured.image) {
        AnalysisImage image = *captured.image;
        image.observationID = recorded.id;
        candidates.push_back(std::move(image));
    }
    std::optional<SavedState::Observations> retained;
    for (const ContextImage& offered : captured.contextImages) {
        const AnalysisImage& context = offered.image;
        const auto stored = std::ranges::find_if(m_automaticImages, [&](const AnalysisImage& frame) {
            return sameOptional(frame.visualFingerprint, context.visualFingerprint)
                && sameOptional(frame.capturedAt, context.capturedAt);
        });
        if (stored != m_automaticImages.end()) {
            candidates.push_back(*stored);
            continue;
        }
        if (!context.capturedAt)
            continue;
        if (!retained)
            retained = state.retainedActivities();
        const auto entry = std::ranges::find_if(*retained, [&](const SharedActivity& candidate) {
            // The digest the frame gave its observation, not the frame's own
            // fingerprint: the two differ whenever the frame had controls.
            return candidate->visualDigest == offered.observationDigest && !(candidate->timestamp > *context.capturedAt)
                && !(candidate->lastSeen < *context.capturedAt);
        });
        if (entry == retained->end() || !state.automaticObservationIDs
            || !state.automaticObservationIDs->contains((*entry)->id))
            continue;
        AnalysisImage image = context;
        image.observationID = (*entry)->id;
        candidates.push_back(std::move(image));
    }
    if (candidates.empty())
        return std::nullopt;

    std::vector<AnalysisImage> offered = m_automaticImages;
    offered.insert(
        offered.end(), std::make_move_iterator(candidates.begin()), std::make_move_iterator(candidates.end()));
    if (!retained)
        retained = state.retainedActivities();
    // Pruning asks only whether a frame's observation is pending.
    AutomaticScreenshotPolicy::IDSet framed;
    for (const AnalysisImage& frame : offered)
        framed.insert(frame.observationID);
    AutomaticScreenshotPolicy::IDSet pending;
    if (state.pendingActivities)
        for (const SharedActivity& entry : *state.pendingActivities)
            if (framed.contains(entry->id))
                pending.insert(entry->id);
    std::vector<AnalysisImage> kept = AutomaticScreenshotPolicy::prune(offered, *retained, now, pending);
    if (!AutomaticScreenshotPolicy::retainedFramesChanged(m_automaticImages, kept))
        return std::nullopt;
    return kept;
}

// Making the formatter loads ICU's locale and zone data, and its first text
// builds number formatters, milliseconds each the first time in a process:
// a worker does both while the first capture is taken, instead of the GUI
// thread as that capture ends. The text it makes is kept for that minute.
void AppModel::prepareCaptureTimeText()
{
    if (m_captureTimeText)
        return;
    auto work = m_platform.workers.submit([localeID = m_platform.localeID, timeZoneID = m_platform.timeZoneID,
                                              now = m_platform.clock.now()](std::stop_token) {
        auto text = std::make_shared<TimeOfDayText>(localeID, timeZoneID);
        text->text(now);
        return text;
    });
    work.outcome().then(
        m_platform.main, [this, token = m_liveness.token()](SharedOutcome<std::shared_ptr<TimeOfDayText>> outcome) {
            if (!token.isAlive() || m_captureTimeText)
                return;
            try {
                m_captureTimeText = outcome.get();
            } catch (...) {
                // Cancelled at quit: the first capture makes its own.
            }
        });
}

// The time of day in the short style of the platform's locale, in its zone.
std::string AppModel::captureTimeText(Date time)
{
    if (!m_captureTimeText)
        m_captureTimeText = std::make_shared<TimeOfDayText>(m_platform.localeID, m_platform.timeZoneID);
    return m_captureTimeText->text(time);
}

std::string AppModel::observedStatus(const std::string& app, Date timestamp)
{
    return "Last observed: " + app + " at " + captureTimeText(timestamp);
}

void AppModel::finishCaptureWrite(const CaptureTicket& ticket, const std::string& app, Date timestamp)
{
    if (!ticket.stop.stop_requested() && m_isWatching && !m_isRemovingData && ticket.generation == m_generation
        && m_store == ticket.store)
        setStatus(observedStatus(app, timestamp));
    foldJournalWhenIdle();
    endCapture();
}

// A capture whose landed write would change nothing the user sees (the
// window in front unchanged, or typed into, within the same minute) ends as
// its write is queued: the GUI thread is not woken again only to learn that
// the write landed, which it was for every write that outlasted the
// recording (a sync, a busy disk). The next capture still starts only once
// the write has landed, and a failed write is reported as an awaited one
// is, at once.
void AppModel::endCaptureBeforeItsWrite(CaptureTicket ticket, const SharedOutcome<void>& write)
{
    // The store is held weakly, as a store dropped meanwhile must go.
    const std::weak_ptr<LocalStore> store = std::exchange(ticket.store, nullptr);
    m_unawaitedCaptureWrite = UnawaitedCaptureWrite{write, std::move(ticket), store};
    write.thenIfFailed(m_platform.main, [this, token = m_liveness.token()](SharedOutcome<void>) {
        if (token.isAlive())
            reportFailedCaptureWrite();
    });
    foldJournalWhenIdle();
    endCapture();
}

// Whether the next capture may start as far as the last one's write goes.
// One still on its way wakes the thread when it lands, to capture then.
bool AppModel::unawaitedCaptureWriteLanded()
{
    if (!m_unawaitedCaptureWrite)
        return true;
    const SharedOutcome<void> write = m_unawaitedCaptureWrite->write;
    if (!write.isComplete()) {
        if (!std::exchange(m_captureWaitsForWrite, true))
            write.then(m_platform.main, [this, token = m_liveness.token()](SharedOutcome<void>) {
                if (!token.isAlive())
                    return;
                m_captureWaitsForWrite = false;
                capture();
            });
        return false;
    }
    if (reportFailedCaptureWrite())
        return false;
    m_unawaitedCaptureWrite.reset();
    return true;
}

// The held write's failure, reported once, by whichever comes first: the
// failure's own post or the next capture. True when it failed.
bool AppModel::reportFailedCaptureWrite()
{
    if (!m_unawaitedCaptureWrite || !m_unawaitedCaptureWrite->write.isComplete())
        return false;
    try {
        m_unawaitedCaptureWrite->write.get();
        return false;
    } catch (...) {
        CaptureTicket ticket = std::move(m_unawaitedCaptureWrite->ticket);
        ticket.store = m_unawaitedCaptureWrite->store.lock();
        m_unawaitedCaptureWrite.reset();
        failCapture(ticket, std::current_exception());
        return true;
    }
}

void AppModel::foldJournalWhenIdle()
{
    m_idleFold.cancel();
    m_idleFold = m_platform.main.postAfter(
        journalIdleSeconds, [this, token = m_liveness.token(), store = std::weak_ptr<LocalStore>(m_store)] {
            // A fold with nothing journalled writes nothing.
            if (token.isAlive() && m_store && store.lock() == m_store)
                holdStoreWrite(m_store->foldJournal());
        });
}

void AppModel::failCapture(const CaptureTicket& ticket, std::exception_ptr failure)
{
    if (ticket.store && ticket.store == m_store && !m_store->isWritable()) {
        pause(false);
        setError(std::string(saveFailedPrefix) + errorDescription(failure));
    } else if (ticket.stop.stop_requested()) {
        // A cancelled capture reports nothing.
    } else if (ticket.generation == m_generation) {
        setStatus(std::string(captureAttentionStatus));
        setError(errorDescription(failure));
        pause(false);
        const std::optional<CaptureAccessError> access = errorAs<CaptureAccessError>(failure);
        if (access && access->declined()) {
            setPermissionGranted(false);
            setPermissionDetail(std::string(accessDeclinedDuringCaptureDetail));
        }
    }
    endCapture();
}

void AppModel::endCapture()
{
    m_captureTask.reset();
    for (Closure& waiter : std::exchange(m_captureEndWaiters, {}))
        waiter();
    scheduleInteractionCapture();
}

} // namespace skeinwell
