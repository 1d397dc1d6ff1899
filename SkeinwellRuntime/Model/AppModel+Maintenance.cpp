#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellRuntime/Model/MaintenanceMemory.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

using PreparedMaintenance = AppModel::PreparedMaintenance;

// How long a queued guide attempt is remembered.
constexpr double setupAttemptLifetime = 604'800;

// The automatic frames worth keeping of the observations `state` retains
// (`retained` holds their ids) that the user's terms do not exclude. No
// frames: the policy is not asked.
std::vector<AnalysisImage> maintainedAutomaticImages(const SavedState& state, const ObservationIDViews& retained,
    const std::vector<AnalysisImage>& images, ExclusionVerdicts& verdicts, Date now)
{
    if (images.empty())
        return {};
    // The policy reads only the observations that have frames, and only
    // asks whether a frame's own observation is pending. The lists are not
    // read when none of them holds one.
    ObservationIDViews framed;
    for (const AnalysisImage& image : images)
        if (retained.contains(image.observationID))
            framed.insert(image.observationID);
    SavedState::Observations kept = state.retainedActivities(framed);
    std::erase_if(kept, [&](const SharedActivity& entry) { return verdicts.excludes(entry); });
    AutomaticScreenshotPolicy::IDSet pending;
    if (state.pendingActivities)
        for (const SharedActivity& entry : SavedState::entriesWithIDs(*state.pendingActivities, framed))
            pending.insert(entry.id());
    return AutomaticScreenshotPolicy::prune(images, kept, now, pending);
}

std::vector<AnalysisImage> imagesOfRetained(
    const std::vector<AnalysisImage>& images, const ObservationIDViews& retained)
{
    std::vector<AnalysisImage> kept;
    for (const AnalysisImage& image : images)
        if (retained.contains(image.observationID))
            kept.push_back(image);
    return kept;
}

std::vector<std::string> frameIDs(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    ids.reserve(images.size());
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

std::size_t queueLength(const SavedState& state)
{
    return (state.pendingActivities ? state.pendingActivities->size() : 0)
        + (state.reviewedActivities ? state.reviewedActivities->size() : 0);
}

// The steps that read the observation lists only through the ids they
// keep: task memory and the result, business facts, guide attempts and
// failures.
void pruneBookkeeping(SavedState& state, const ObservationIDViews& retained, Date now)
{
    if (state.taskMemory) {
        state.taskMemory->prune(now);
        if (state.result) {
            std::unordered_set<std::string> taskIDs;
            for (const TaskMemory::Record& record : state.taskMemory->records)
                taskIDs.insert(record.id);
            std::erase_if(state.result->opportunities,
                [&](const Opportunity& suggestion) { return !taskIDs.contains(suggestion.id); });
        }
    }
    if (state.businessMemory) {
        std::set<std::string> lost;
        if (state.businessMemory->facts)
            for (const BusinessFact& fact : *state.businessMemory->facts)
                for (const std::string& id : fact.evidenceIDs)
                    if (!retained.contains(id))
                        lost.insert(id);
        state.businessMemory = state.businessMemory->removingEvidenceIDs(lost);
    }
    if (state.setupAttempts)
        std::erase_if(
            *state.setupAttempts, [&](const auto& attempt) { return !(attempt.second > now - setupAttemptLifetime); });
    if (state.setupFailures) {
        std::unordered_set<std::string> suggestionIDs;
        if (state.result)
            for (const Opportunity& suggestion : state.result->opportunities)
                suggestionIDs.insert(suggestion.id);
        std::erase_if(
            *state.setupFailures, [&](const auto& failure) { return !suggestionIDs.contains(failure.first); });
    }
}

PreparedMaintenance preparedFrom(SavedState state, const std::vector<AnalysisImage>& screenshots,
    const std::vector<AnalysisImage>& automaticImages, ObservationIDViews retained, ExclusionVerdicts& verdicts,
    Date now)
{
    PreparedMaintenance prepared;
    prepared.screenshots = imagesOfRetained(screenshots, retained);
    prepared.automaticImages = maintainedAutomaticImages(state, retained, automaticImages, verdicts, now);
    prepared.retainedIDs = std::move(retained);
    prepared.state = std::move(state);
    return prepared;
}

// The whole pass; `excluded` receives the ids the exclusion rules took out
// of the queue.
PreparedMaintenance preparedWhole(SavedState state, const std::vector<AnalysisImage>& screenshots,
    const std::vector<AnalysisImage>& automaticImages, ExclusionVerdicts& verdicts, Date now,
    std::set<std::string>& excluded)
{
    // Nothing drops an observation until the excluded entries go below. The
    // reconcile has already forgotten the queued ids and checkpoint
    // revisions of the observations it did not keep.
    ObservationIDViews retained = state.reconcilePendingActivities(verdicts, now);
    pruneBookkeeping(state, retained, now);
    const std::size_t queued = queueLength(state);
    excluded = state.removeExcludedPending(verdicts);
    // Exclusions only take entries out of the queue: a queue as long as
    // before keeps the ids the reconcile kept.
    if (queueLength(state) != queued)
        retained = state.retainedObservationIDs();
    PreparedMaintenance prepared
        = preparedFrom(std::move(state), screenshots, automaticImages, std::move(retained), verdicts, now);
    verdicts.forgetUnasked();
    return prepared;
}

} // namespace

// What a pass read when it started; it applies only while all of it still
// holds.
struct AppModel::MaintenanceSnapshot {
    SavedState state;
    std::vector<AnalysisImage> screenshots;
    std::vector<AnalysisImage> automaticImages;
    std::uint64_t stateRevision = 0;
    std::uint64_t imageRevision = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<LocalStore> store;
    std::string scopeIdentity;
    std::string exclusions;
    std::string modelName;
    bool includeScreenshots = true;
    Date now;
    std::stop_token stop;
};

struct AppModel::MaintenanceVerdicts {
    std::mutex lock;
    MaintenanceMemory memory;
};

AppModel::PreparedMaintenance AppModel::prepareMaintenance(SavedState state,
    const std::vector<AnalysisImage>& screenshots, const std::vector<AnalysisImage>& automaticImages,
    std::string_view exclusions, Date now)
{
    ExclusionVerdicts fresh;
    fresh.judgeUnder(exclusions, {});
    return prepareMaintenance(std::move(state), screenshots, automaticImages, fresh, now);
}

AppModel::PreparedMaintenance AppModel::prepareMaintenance(SavedState state,
    const std::vector<AnalysisImage>& screenshots, const std::vector<AnalysisImage>& automaticImages,
    ExclusionVerdicts& verdicts, Date now)
{
    std::set<std::string> excluded;
    return preparedWhole(std::move(state), screenshots, automaticImages, verdicts, now, excluded);
}

AppModel::PreparedMaintenance AppModel::prepareMaintenance(SavedState state,
    const std::vector<AnalysisImage>& screenshots, const std::vector<AnalysisImage>& automaticImages,
    MaintenanceMemory& memory, Date now)
{
    if (std::optional<MaintenanceMemory::ListFindings> unchanged = memory.unchangedSince(state, now)) {
        pruneBookkeeping(state, unchanged->retainedIDs, now);
        if (state.businessMemory)
            state.businessMemory = state.businessMemory->removingEvidenceIDs(unchanged->excludedIDs);
        return preparedFrom(
            std::move(state), screenshots, automaticImages, std::move(unchanged->retainedIDs), memory.verdicts(), now);
    }
    MaintenanceMemory::ListFindings findings;
    PreparedMaintenance prepared
        = preparedWhole(std::move(state), screenshots, automaticImages, memory.verdicts(), now, findings.excludedIDs);
    findings.retainedIDs = prepared.retainedIDs;
    memory.remember(prepared.state, findings);
    return prepared;
}

void AppModel::installMaintenanceTimer()
{
    m_maintenanceTimer = m_platform.main.postEvery(maintenanceInterval, [this] { maintain(m_platform.clock.now()); });
}

void AppModel::maintain(Date now)
{
    const StallMonitor::Task stallTask("maintenance tick");
    if (m_maintenanceTask || m_isRemovingData || !m_store)
        return;
    auto snapshot = std::make_shared<MaintenanceSnapshot>();
    snapshot->state = m_state;
    snapshot->screenshots = m_screenshots;
    snapshot->automaticImages = m_automaticImages;
    snapshot->stateRevision = m_stateRevision;
    snapshot->imageRevision = m_imageRevision;
    snapshot->generation = m_generation;
    snapshot->store = m_store;
    snapshot->scopeIdentity = m_store->scopeIdentity();
    snapshot->exclusions = m_exclusions;
    snapshot->modelName = m_modelName;
    snapshot->includeScreenshots = m_includeScreenshotsAutomatically;
    snapshot->now = now;
    ModelTask task;
    snapshot->stop = task.stop.get_token();
    m_maintenanceTask = std::move(task);

    // The worker takes the snapshot's state (the guards need the rest) and
    // hands its result over behind a pointer, so the GUI thread copies
    // nothing large.
    if (!m_maintenanceVerdicts)
        m_maintenanceVerdicts = std::make_shared<MaintenanceVerdicts>();
    auto prepare = m_platform.workers.submit([snapshot, kept = m_maintenanceVerdicts](std::stop_token) {
        const std::lock_guard hold(kept->lock);
        kept->memory.judgeUnder(snapshot->exclusions, snapshot->scopeIdentity);
        return std::make_shared<PreparedMaintenance>(prepareMaintenance(
            std::move(snapshot->state), snapshot->screenshots, snapshot->automaticImages, kept->memory, snapshot->now));
    });
    prepare.outcome().then(m_platform.main,
        [this, token = m_liveness.token(), snapshot](SharedOutcome<std::shared_ptr<PreparedMaintenance>> outcome) {
            if (!token.isAlive())
                return;
            if (snapshot->stop.stop_requested()) {
                m_maintenanceTask.reset();
                return;
            }
            std::shared_ptr<PreparedMaintenance> prepared;
            try {
                prepared = outcome.get();
            } catch (...) {
                return failMaintenance(*snapshot, std::current_exception());
            }
            if (!maintenanceStillApplies(*snapshot)) {
                m_maintenanceTask.reset();
                return;
            }
            // Both prunes list and read whole folders, and the ledger's
            // folder lock may be held by a review: never on the GUI thread.
            // Their failures do not stop the pass. The prepared state, which
            // holds what the retained ids view, is not touched until they end.
            auto prune = m_platform.workers.submit([snapshot, prepared](std::stop_token) {
                try {
                    snapshot->store->analysisCache().prune();
                } catch (const std::exception&) {
                }
                try {
                    snapshot->store->evidenceLedger().prune(prepared->retainedIDs, snapshot->now);
                } catch (const std::exception&) {
                }
            });
            prune.outcome().then(m_platform.main, [this, token, snapshot, prepared](SharedOutcome<void>) {
                if (!token.isAlive())
                    return;
                if (snapshot->stop.stop_requested() || !maintenanceStillApplies(*snapshot)) {
                    m_maintenanceTask.reset();
                    return;
                }
                applyMaintenance(*snapshot, std::move(*prepared));
            });
        });
}

bool AppModel::maintenanceStillApplies(const MaintenanceSnapshot& snapshot) const
{
    return m_stateRevision == snapshot.stateRevision && m_imageRevision == snapshot.imageRevision
        && m_generation == snapshot.generation && m_store && m_store == snapshot.store
        && m_store->scopeIdentity() == snapshot.scopeIdentity && !m_isRemovingData
        && m_exclusions == snapshot.exclusions && m_modelName == snapshot.modelName
        && m_includeScreenshotsAutomatically == snapshot.includeScreenshots;
}

void AppModel::applyMaintenance(const MaintenanceSnapshot& snapshot, PreparedMaintenance prepared)
{
    const bool screenshotsChanged = prepared.screenshots.size() != snapshot.screenshots.size();
    const bool framesChanged
        = AutomaticScreenshotPolicy::retainedFramesChanged(snapshot.automaticImages, prepared.automaticImages);
    try {
        if (m_backgroundBatch
            && !m_backgroundBatch->isPermitted(Text::trimmed(snapshot.modelName), snapshot.scopeIdentity,
                automaticPermittedIDs(prepared.state, m_backgroundBatch->entries), snapshot.exclusions,
                snapshot.includeScreenshots)) {
            m_store->saveBackgroundReviewBatch(std::nullopt);
            m_backgroundBatch.reset();
        }
        if (screenshotsChanged)
            m_store->saveImages(prepared.screenshots);
        if (framesChanged)
            m_store->saveAutomaticImages(prepared.automaticImages);
        // Most passes change nothing: the files then keep what they hold.
        m_store->saveIfChanged(prepared.state);
    } catch (...) {
        return failMaintenance(snapshot, std::current_exception());
    }
    // The replaced state's lists and the pass's id set let go of their tens
    // of thousands of entries on a worker, not between two frames.
    auto released = std::make_shared<std::pair<SavedState, ObservationIDViews>>(
        std::move(m_state), std::move(prepared.retainedIDs));
    setState(std::move(prepared.state));
    m_platform.workers.submit([released](std::stop_token) { *released = {}; });
    if (screenshotsChanged)
        setScreenshots(std::move(prepared.screenshots));
    if (framesChanged)
        setAutomaticImages(std::move(prepared.automaticImages));
    m_maintenanceTask.reset();
    scheduleBackgroundAnalysis();
}

void AppModel::failMaintenance(const MaintenanceSnapshot& snapshot, std::exception_ptr failure)
{
    m_maintenanceTask.reset();
    if (errorAs<CancellationError>(failure))
        return;
    if (m_stateRevision != snapshot.stateRevision || m_imageRevision != snapshot.imageRevision
        || m_generation != snapshot.generation || m_store != snapshot.store || m_isRemovingData)
        return;
    pause(false);
    setError(errorDescription(failure));
}

void AppModel::pruneScreenshots()
{
    SavedState state = m_state;
    state.removeExcludedPending(m_exclusions);
    setState(std::move(state));
    const ObservationIDViews retained = m_state.retainedObservationIDs();
    std::vector<AnalysisImage> attached = imagesOfRetained(m_screenshots, retained);
    ExclusionVerdicts verdicts;
    verdicts.judgeUnder(m_exclusions, {});
    std::vector<AnalysisImage> frames
        = maintainedAutomaticImages(m_state, retained, m_automaticImages, verdicts, m_platform.clock.now());
    try {
        if (m_backgroundBatch
            && !m_backgroundBatch->isPermitted(Text::trimmed(m_modelName), setupAccountScope(),
                automaticPermittedIDs(m_state, m_backgroundBatch->entries), m_exclusions,
                m_includeScreenshotsAutomatically)) {
            if (m_store)
                m_store->saveBackgroundReviewBatch(std::nullopt);
            m_backgroundBatch.reset();
        }
        if (attached.size() != m_screenshots.size()) {
            if (m_store)
                m_store->saveImages(attached);
            setScreenshots(std::move(attached));
        }
        if (frameIDs(frames) != frameIDs(m_automaticImages)) {
            if (m_store)
                m_store->saveAutomaticImages(frames);
            setAutomaticImages(std::move(frames));
        }
    } catch (const std::exception& failure) {
        setError(failure.what());
    }
}

} // namespace skeinwell
