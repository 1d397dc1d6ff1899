#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellRuntime/Desktop/Desktop.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// The screenshots whose observation the state still keeps, in their order.
std::vector<AnalysisImage> attachedImagesStillKept(std::vector<AnalysisImage> images, const SavedState& state)
{
    // A full history keeps tens of thousands of ids: none is looked at for
    // nothing.
    if (images.empty())
        return images;
    const ObservationIDViews kept = state.retainedObservationIDs();
    std::erase_if(images, [&](const AnalysisImage& image) { return !kept.contains(image.observationID); });
    return images;
}

} // namespace

// A launch's read of its scope. What it read is written on the store's
// queue and taken there by the model's load, queued behind it, so the two
// never meet on any other thread.
struct AppModel::LaunchRead {
    HistoryScope scope;
    std::shared_ptr<LocalStore> store;
    // Why the scope did not open; nothing is read then.
    std::exception_ptr openFailure;
    Result<ReadHistory> read;
};

std::shared_ptr<AppModel::LaunchRead> AppModel::beginLaunchRead(HistoryScope scope, std::shared_ptr<const Clock> clock)
{
    auto launch = std::make_shared<LaunchRead>();
    launch->scope = std::move(scope);
    try {
        launch->store = LocalStore::open(
            launch->scope.serviceURL, launch->scope.email, launch->scope.storageRoot, std::move(clock));
    } catch (...) {
        launch->openFailure = std::current_exception();
        return launch;
    }
    // The job keeps the record alive, however soon the model lets it go.
    launch->store->enqueueOnStorageQueue([launch] {
        auto read = [&] { return readHistoryFiles(*launch->store); };
        launch->read.capture(read);
    });
    return launch;
}

std::shared_ptr<LocalStore> AppModel::openLaunchScope(std::shared_ptr<LaunchRead>& launch)
{
    const HistoryScope scope = launchScope(m_platform.bundle, m_platform.settings, m_platform.storageRoot);
    // The settings that chose the read's scope may have changed since: its
    // files are then not the ones to publish.
    if (launch && launch->scope != scope)
        launch.reset();
    if (!launch)
        return LocalStore::open(scope.serviceURL, scope.email, scope.storageRoot,
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &m_platform.clock));
    if (launch->openFailure)
        std::rethrow_exception(launch->openFailure);
    return launch->store;
}

void AppModel::loadHistoryScope(std::shared_ptr<LocalStore> injectedStore, std::shared_ptr<LaunchRead> launch)
{
    try {
        std::shared_ptr<LocalStore> store = std::move(injectedStore);
        if (store) {
            launch.reset();
        } else {
            if (!m_allowExternalWork)
                throw AnalysisError(std::string(isolatedStoreRequired));
            store = openLaunchScope(launch);
        }
        // Start-up's rules over the history read, and its writing back
        // once the history is published, run on the storage queue as well.
        readHistoryAway(
            std::move(store),
            [this](const std::shared_ptr<LocalStore>& read, Result<ReadHistory> history) {
                publishLoadedHistory(read, std::move(history));
            },
            {},
            [serviceURL = m_serviceURL, includeFrames = m_includeScreenshotsAutomatically, &clock = m_platform.clock](
                LocalStore& read, ReadHistory& history, std::stop_token) {
                return prepareLoadedHistory(read, history, serviceURL, includeFrames, clock.now());
            },
            std::move(launch));
    } catch (const std::exception& failure) {
        setError(std::string(loadFailedPrefix) + failure.what());
    }
}

std::optional<AppModel::HistoryWriteBack> AppModel::prepareLoadedHistory(
    LocalStore& store, ReadHistory& history, const std::optional<std::string>& serviceURL, bool includeFrames, Date now)
{
    // Consent to automatic review was given for one service: a queue
    // gathered under another, or before any was configured, goes.
    SavedState& state = history.state;
    const std::string sharingScope = AISharingScope::identity(serviceURL);
    if (state.automaticSharingScope ? *state.automaticSharingScope != sharingScope : serviceURL.has_value())
        state.clearAutomaticReviewQueue();
    state.automaticSharingScope = sharingScope;

    state = withPublishedTasks(std::move(state), *history.timeline, store.scopeIdentity(), now);
    state.seedReviewCheckpoint();

    history.automaticImages = includeFrames ? framesStillKept(std::move(history.automaticImages), state, now)
                                            : std::vector<AnalysisImage>();
    // A batch that fails to read fails the load and leaves the store
    // read-only: nothing is written back.
    try {
        history.backgroundBatch.setValue(store.loadBackgroundReviewBatch());
    } catch (...) {
        history.backgroundBatch.setException(std::current_exception());
        return std::nullopt;
    }
    return HistoryWriteBack{state, history.attachedImages, history.automaticImages};
}

std::optional<std::string> AppModel::writeHistoryBack(LocalStore& store, const HistoryWriteBack& written)
{
    // The history was read cleanly; only writing it back can fail now, on a
    // full disk say. The loaded history stays in use, read-only, and
    // observation does not start on its own. A document that the rules
    // left as it was read is not written again.
    try {
        store.saveImages(written.attachedImages);
        store.saveAutomaticImages(written.automaticImages);
        store.saveIfChanged(written.state);
        return std::nullopt;
    } catch (const std::exception&) {
        store.stopWritingAfter(std::current_exception());
        return std::string(saveFailedPrefix) + errorDescription(std::current_exception());
    }
}

std::vector<AnalysisImage> AppModel::framesStillKept(
    std::vector<AnalysisImage> frames, const SavedState& state, Date now)
{
    // Pruning reads only the observations that have frames, and asks only
    // whether a frame's own observation is pending, so the lists' tens of
    // thousands of other entries are neither combined nor copied.
    ObservationIDViews framed;
    for (const AnalysisImage& frame : frames)
        framed.insert(frame.observationID);
    AutomaticScreenshotPolicy::IDSet pending;
    if (state.pendingActivities)
        for (const SharedActivity& entry : SavedState::entriesWithIDs(*state.pendingActivities, framed))
            pending.insert(entry.id());
    const SavedState::Observations kept = state.retainedActivities(framed);
    return AutomaticScreenshotPolicy::prune(std::move(frames), kept, now, pending);
}

void AppModel::publishLoadedHistory(const std::shared_ptr<LocalStore>& store, Result<ReadHistory> read)
{
    const StallMonitor::Task stallTask("load history");
    try {
        ReadHistory loaded = read.take();
        if (StallMonitor* monitor = StallMonitor::current()) {
            monitor->noteMilestone("history read began", loaded.readBegan);
            monitor->noteMilestone("history read ended", loaded.readEnded);
        }
        publishReadState(loaded);
        setScreenshots(std::move(loaded.attachedImages));
        setAutomaticImages(std::move(loaded.automaticImages));
        m_store = store;
        Q_EMIT storeChanged();
        m_backgroundBatch = loaded.backgroundBatch.take();
        m_automaticFailure = m_state.backgroundNeedsAttention.value_or(false);
        setBackgroundError(m_automaticFailure ? std::optional<std::string>(
                               m_state.backgroundFailureMessage.value_or(std::string(automaticReviewAttention)))
                                              : std::nullopt);
        // A failed write-back, which comes later, outweighs captures left
        // out of the load.
        if (std::optional<std::string> notice = loaded.notice())
            setError(std::move(notice));
    } catch (const std::exception& failure) {
        setError(std::string(loadFailedPrefix) + failure.what());
    }
}

void AppModel::readHistoryAway(std::shared_ptr<LocalStore> store,
    UniqueFunction<void(const std::shared_ptr<LocalStore>&, Result<ReadHistory>)> publish, Closure overtaken,
    UniqueFunction<std::optional<HistoryWriteBack>(LocalStore&, ReadHistory&, std::stop_token)> prepare,
    std::shared_ptr<LaunchRead> launch)
{
    const std::uint64_t generation = ++m_historyLoadGeneration;
    m_historyLoadStop.request_stop();
    m_historyLoadStop = std::stop_source();
    setIsWritingHistoryBack(false);
    setIsLoadingHistory(true);
    std::erase_if(m_historyReads, [](const SharedOutcome<void>& read) { return read.isComplete(); });
    SharedOutcome<void> handedOver;
    m_historyReads.push_back(handedOver);
    auto deliver = [this, alive = m_liveness.token(), generation, publish = std::move(publish),
                       overtaken = std::move(overtaken)](
                       const std::shared_ptr<LocalStore>& read, Result<ReadHistory> history, bool writingBack) mutable {
        if (!alive.isAlive() || generation != m_historyLoadGeneration) {
            if (overtaken)
                overtaken();
            return;
        }
        setIsWritingHistoryBack(writingBack);
        publish(read, std::move(history));
        finishHistoryLoad();
    };
    auto writtenBack = [this, alive = m_liveness.token(), generation](std::optional<std::string> failure) {
        if (alive.isAlive() && generation == m_historyLoadGeneration)
            finishHistoryWriteBack(std::move(failure));
    };
    store->enqueueOnStorageQueue([store, &main = m_platform.main, handedOver, deliver = std::move(deliver),
                                     writtenBack = std::move(writtenBack), prepare = std::move(prepare),
                                     overtaken = m_historyLoadStop.get_token(), launch = std::move(launch)]() mutable {
        Result<ReadHistory> history;
        std::optional<HistoryWriteBack> writeBack;
        auto read = [&] {
            ReadHistory files = launch ? launch->read.take() : readHistoryFiles(*store);
            launch.reset();
            if (prepare)
                writeBack = prepare(*store, files, overtaken);
            if (files.state.pendingActivities)
                files.queueEstimate = PendingActivityHistory::estimatedTotal(*files.state.pendingActivities);
            return files;
        };
        history.capture(read);
        const bool writingBack = writeBack.has_value();
        main.post([store, history = std::move(history), deliver = std::move(deliver), writingBack]() mutable {
            deliver(store, std::move(history), writingBack);
        });
        // The history is in the user's hands first; writing back what the
        // rules changed (up to the whole document) follows.
        if (writeBack) {
            std::optional<std::string> failure = writeHistoryBack(*store, *writeBack);
            writeBack.reset();
            main.post([failure = std::move(failure), writtenBack = std::move(writtenBack)]() mutable {
                writtenBack(std::move(failure));
            });
        }
        handedOver.complete();
    });
}

AppModel::ReadHistory AppModel::readHistoryFiles(LocalStore& store)
{
    const double began = StallMonitor::wallClockSeconds();
    LoadedScope loaded = store.loadAndImages();
    std::vector<AnalysisImage> attached = attachedImagesStillKept(std::move(loaded.attachedImages), loaded.state);
    ReadHistory history;
    history.state = std::move(loaded.state);
    history.attachedImages = std::move(attached);
    history.automaticImages = std::move(loaded.automaticImages);
    history.journalNotice = std::move(loaded.journalNotice);
    history.framesNotice = std::move(loaded.framesNotice);
    history.timeline = std::move(loaded.timeline);
    history.readBegan = began;
    history.readEnded = StallMonitor::wallClockSeconds();
    return history;
}

std::optional<std::string> AppModel::ReadHistory::notice() const
{
    if (journalNotice && framesNotice)
        return *journalNotice + " " + *framesNotice;
    return journalNotice ? journalNotice : framesNotice;
}

void AppModel::publishReadState(ReadHistory& loaded)
{
    setState(std::move(loaded.state));
    keepTimeline(std::move(loaded.timeline));
    m_recordingBounds.queueEstimate = loaded.queueEstimate;
}

void AppModel::finishHistoryLoad()
{
    setIsLoadingHistory(false);
    if (StallMonitor* monitor = StallMonitor::current())
        monitor->noteMilestone("history loaded", StallMonitor::wallClockSeconds());
    if (m_isWritingHistoryBack)
        return;
    for (Closure& waiter : std::exchange(m_historyLoadWaiters, {}))
        waiter();
}

void AppModel::finishHistoryWriteBack(std::optional<std::string> failure)
{
    if (failure)
        setError(std::move(failure));
    setIsWritingHistoryBack(false);
    for (Closure& waiter : std::exchange(m_historyLoadWaiters, {}))
        waiter();
}

void AppModel::whenHistoryLoaded(Closure then)
{
    if (m_isLoadingHistory || m_isWritingHistoryBack)
        m_historyLoadWaiters.push_back(std::move(then));
    else
        then();
}

void AppModel::setIsWritingHistoryBack(bool writing)
{
    if (m_isWritingHistoryBack == writing)
        return;
    m_isWritingHistoryBack = writing;
    Q_EMIT isWritingHistoryBackChanged();
}

void AppModel::setIsLoadingHistory(bool loading)
{
    if (m_isLoadingHistory == loading)
        return;
    m_isLoadingHistory = loading;
    Q_EMIT isLoadingHistoryChanged();
}

SavedState AppModel::withPublishedTasks(
    SavedState state, KeptWorkflowTimeline& kept, const std::string& accountScope, Date now)
{
    // Nothing below changes the observations, so both refreshes read them
    // through one timeline: the load's, unless a rule since changed the lists.
    kept.apply(kept.changesTo(state));
    const WorkflowTiming::Timeline& timeline = kept.timeline();
    state.refreshWorkflowTiming(timeline);
    if (!state.result)
        return state;
    TaskMemory memory = state.taskMemory.value_or(TaskMemory());
    // Views into the observations, which nothing below changes: a full
    // history's tens of thousands of ids are not copied.
    const ObservationIDViews retaining = state.retainedObservationIDs();
    if (!memory.hasSeededHistory) {
        // Only the first reconciliation copies the stored suggestions in.
        AnalysisResult seed;
        seed.summary = state.result->summary;
        memory.reconcile(seed, &*state.result, retaining, now);
    }
    memory.bindLegacyGuides(state.businessMemory ? state.businessMemory->notes : std::string(), accountScope);
    const std::map<std::string, std::string> aliases = memory.consolidate(retaining, now);
    if (state.businessMemory)
        state.businessMemory = state.businessMemory->remappingWorkflowIDs(aliases);

    const std::string notes = state.businessMemory ? state.businessMemory->notes : std::string();
    const BusinessMemory* business = state.businessMemory ? &*state.businessMemory : nullptr;
    std::vector<std::string> changed;
    for (const TaskMemory::Record& record : memory.records) {
        const std::optional<ResearchedSetup>& guide = record.current.researchedSetup;
        if (guide && guide->ready() && !matchesRequirements(*guide, record.current, notes, accountScope, business))
            changed.push_back(record.id);
    }
    for (const std::string& id : changed)
        memory.holdForChangedRequirements(id);

    std::vector<Opportunity> published;
    published.reserve(memory.records.size());
    for (const TaskMemory::Record& record : memory.records)
        published.push_back(record.current);
    state.taskMemory = std::move(memory);
    state.result->opportunities = std::move(published);
    state.refreshWorkflowTiming(timeline);
    return state;
}

void AppModel::installRuntimeObservers()
{
    m_activationObserver = m_platform.desktop.monitorFrontApplication(
        m_platform.main, [this, token = m_liveness.token()](const FrontApplication& application) {
            if (!token.isAlive())
                return;
            otherApplicationActivated();
            if (application.processID == static_cast<std::int32_t>(getpid()))
                applicationBecameActive();
        });
    if (m_platform.monitorSession)
        m_sessionObserver
            = m_platform.monitorSession(m_platform.main, [this, token = m_liveness.token()](SessionChange change) {
                  if (!token.isAlive())
                      return;
                  if (leavesSession(change))
                      sessionWentAway();
                  else
                      sessionCameBack();
              });
}

void AppModel::stopRuntimeObservers()
{
    if (m_activationObserver)
        m_activationObserver->stop();
    if (m_sessionObserver)
        m_sessionObserver->stop();
}

} // namespace skeinwell
