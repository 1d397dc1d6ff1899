#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRun.hpp"
#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Analysis/AutomaticReviewRejection.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view replyCacheFolderName = "analysis-checkpoints";
constexpr std::string_view evidenceLedgerFolderName = "evidence-parts";

std::string lookingForSuggestionsStatus(std::size_t observations)
{
    return "Looking for suggestions in " + std::to_string(observations) + " observations…";
}

std::string suggestionsFoundStatus(std::size_t suggestions)
{
    if (suggestions == 0)
        return std::string(AppModel::noSuggestionsStatus);
    return std::to_string(suggestions) + " suggestions to review";
}

// Completes `done` once `first` (when given) and then `second`'s outcome,
// read when `first` has ended, have completed; their errors are of no
// interest.
void awaitReviewThenGuides(MainExecutor& main, std::optional<SharedOutcome<void>> first,
    UniqueFunction<std::optional<SharedOutcome<void>>()> second, SharedOutcome<void> done)
{
    if (!first) {
        const std::optional<SharedOutcome<void>> next = second();
        if (!next)
            return void(done.complete());
        next->then(main, [done](SharedOutcome<void>) mutable { done.complete(); });
        return;
    }
    first->then(main, [&main, second = std::move(second), done](SharedOutcome<void>) mutable {
        awaitReviewThenGuides(main, std::nullopt, std::move(second), std::move(done));
    });
}

} // namespace

// What one review run fixed when it started, shared by its steps.
struct AppModel::ReviewRun {
    std::uint64_t token = 0;
    bool automatic = false;
    std::string model;
    AIConnection connection;
    // The key was read and the connection made: the review itself began.
    bool connected = false;
    std::optional<AnalysisUsage> earlierUsage;
    AnalysisPlan plan;
    std::vector<Activity> entries;
    std::vector<AnalysisImage> images;
    std::optional<std::string> taskContext;
    std::stop_token stop;
    SharedOutcome<void> ended;

    ReviewRun() = default;
    ReviewRun(const ReviewRun&) = delete;
    ReviewRun& operator=(const ReviewRun&) = delete;
    // Whatever path the run took, whoever waits for it is let go.
    ~ReviewRun() { ended.complete(); }
};

void AppModel::analyze(
    const AnalysisPlan& plan, std::vector<AnalysisImage> images, bool automatic, std::optional<std::string> taskContext)
{
    if (!m_store || m_isAnalyzing || m_isRemovingData || m_isDemo || plan.workCount() < 2)
        return;
    if (m_setupWaiters > 0) {
        if (automatic)
            return;
        cancelSetupResearch();
    }
    AICredentialRequest credential;
    try {
        credential = aiCredentialRequest(!automatic);
    } catch (...) {
        return refuseReviewConnection(std::current_exception(), automatic);
    }
    m_automaticReviewRunning = automatic;
    setIsAnalyzing(true);
    if (m_guideQueueTask)
        m_guideQueueTask->cancel();

    auto run = std::make_shared<ReviewRun>();
    run->token = ++m_analysisGeneration;
    run->automatic = automatic;
    run->model = Text::trimmed(m_modelName);
    run->plan = plan;
    run->entries = plan.entries();
    run->images = std::move(images);
    run->taskContext = std::move(taskContext);
    run->earlierUsage = m_state.lastAnalysisUsage;

    SavedState state = m_state;
    AnalysisUsage usage;
    usage.model = run->model;
    usage.started = m_platform.clock.now();
    state.lastAnalysisUsage = std::move(usage);
    setState(std::move(state));
    setStatus(lookingForSuggestionsStatus(run->entries.size()));

    ModelTask task;
    run->stop = task.stop.get_token();
    task.ended = run->ended;
    m_analysisTask = std::move(task);
    // Guide work being cancelled ends first: its requests share the
    // connection and the reply cache. The key is read meanwhile, off the
    // GUI thread: the keyring may be waiting for the user to unlock it.
    auto read = m_platform.workers.startDetached(
        [credential](std::stop_token) { return readAICredential(credential); });
    auto connect = [this, alive = m_liveness.token(), run, credential, secretRead = read.outcome()]() {
        secretRead.then(m_platform.main, [this, alive, run, credential](SharedOutcome<std::optional<std::string>> secret) {
            if (!alive.isAlive())
                return;
            if (!reviewRunIsCurrent(*run))
                return finishReviewRun(
                    *run, SharedOutcome<AnalysisResult>::failed(std::make_exception_ptr(CancellationError())));
            try {
                run->connection = aiConnectionWith(credential, secret.get());
            } catch (...) {
                return finishReviewRun(*run, SharedOutcome<AnalysisResult>::failed(std::current_exception()));
            }
            run->connected = true;
            beginReviewRun(run);
        });
    };
    if (m_setupCancellationTask)
        m_setupCancellationTask->then(m_platform.main, [connect](SharedOutcome<void>) { connect(); });
    else
        m_platform.main.post(std::move(connect));
}

// Nothing was sent: a user is sent to Settings for a key or a sign-in
// (a locked keyring is opened outside the app), while automatic review
// records a failure instead of raising the alert and opening Settings on
// every tick.
void AppModel::refuseReviewConnection(const std::exception_ptr& error, bool automatic)
{
    if (automatic)
        return handleBackgroundFailure(error, "review");
    setError(errorDescription(error));
    const std::optional<AIUnavailableError> unavailable = errorAs<AIUnavailableError>(error);
    if (!unavailable || !unavailable->waitsForKeyring())
        setSelectedTab("Settings");
}

void AppModel::beginReviewRun(const std::shared_ptr<ReviewRun>& run)
{
    std::shared_ptr<const Clock> clock = m_isolatedAnalysisRuntime
        ? m_isolatedAnalysisRuntime->sharedNow()
        : std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &m_platform.clock);
    std::shared_ptr<const AnalysisResponseCache> cache;
    std::optional<EvidenceLedger> ledger;
    std::string scope;
    if (m_store) {
        cache = std::make_shared<AnalysisResponseCache>(m_store->directory() / replyCacheFolderName, clock.get());
        ledger.emplace(m_store->directory() / evidenceLedgerFolderName);
        scope = m_store->scopeIdentity();
    }
    std::string taskContext = run->taskContext.value_or(
        m_state.taskMemory ? m_state.taskMemory->context(run->entries) : std::string());
    std::string businessContext
        = m_state.businessMemory ? m_state.businessMemory->recognitionContext(run->entries, scope) : std::string();

    AnalysisRequestSession::ProgressCallback progress
        = [this, alive = m_liveness.token(), &main = m_platform.main, token = run->token](std::string text) {
              main.post([this, alive, token, text = std::move(text)]() mutable {
                  if (alive.isAlive() && m_analysisGeneration == token && m_isAnalyzing)
                      setStatus(std::move(text));
              });
          };
    AnalysisRequestSession::RetryWaitCallback retryWait
        = [this, alive = m_liveness.token(), &main = m_platform.main, token = run->token](std::int64_t seconds) {
              main.post([this, alive, token, seconds] {
                  if (alive.isAlive() && m_analysisGeneration == token && m_isAnalyzing)
                      setRetryWaitSeconds(static_cast<int>(std::min<std::int64_t>(seconds, 3600)));
              });
          };
    AnalysisRequestSession::UsageCallback usageReport
        = [this, alive = m_liveness.token(), &main = m_platform.main, token = run->token](AnalysisUsage record) {
              main.post([this, alive, token, record = std::move(record)]() mutable {
                  if (!alive.isAlive() || m_analysisGeneration != token)
                      return;
                  SavedState state = m_state;
                  state.lastAnalysisUsage = std::move(record);
                  setState(std::move(state));
                  persist();
              });
          };
    auto work = m_platform.workers.startDetached(
        [run, network = m_platform.network, clock = std::move(clock), cache = std::move(cache),
            ledger = std::move(ledger), scope = std::move(scope), taskContext = std::move(taskContext),
            businessContext = std::move(businessContext), progress = std::move(progress),
            usage = std::move(usageReport), retryWait = std::move(retryWait)](std::stop_token worker) {
            // Stopped by the model's cancellation and by the pool's shutdown.
            std::stop_source stop;
            const std::stop_callback byWorker(worker, [&stop] { stop.request_stop(); });
            const std::stop_callback byModel(run->stop, [&stop] { stop.request_stop(); });
            return AnalysisAPI::analyze(
                {
                    .plan = run->plan,
                    .key = run->connection.key,
                    .model = run->model,
                    .transport = run->connection.transport,
                    .cache = cache,
                    .images = run->images,
                    .ledger = ledger ? &*ledger : nullptr,
                    .taskContext = taskContext,
                    .businessContext = businessContext,
                    .accountScope = scope,
                    .reuseMode = run->automatic ? EvidenceLedger::ReuseMode::automaticAdditive
                                                : EvidenceLedger::ReuseMode::strict,
                    .progress = progress,
                    .usage = usage,
                    .retryWait = retryWait,
                },
                {.platform = network, .clock = clock, .stop = stop.get_token()});
        });
    work.outcome().then(
        m_platform.main, [this, alive = m_liveness.token(), run](SharedOutcome<AnalysisResult> outcome) {
            if (alive.isAlive())
                finishReviewRun(*run, outcome);
        });
}

void AppModel::finishReviewRun(const ReviewRun& run, const SharedOutcome<AnalysisResult>& outcome)
{
    try {
        const AnalysisResult result = outcome.get();
        if (!storeReviewResult(run, result))
            return;
    } catch (...) {
        failReviewRun(run, std::current_exception());
    }
    if (m_analysisGeneration == run.token) {
        m_automaticReviewRunning = false;
        m_analysisTask.reset();
        setIsAnalyzing(false);
    }
}

bool AppModel::reviewRunIsCurrent(const ReviewRun& run) const
{
    return !run.stop.stop_requested() && m_analysisGeneration == run.token;
}

bool AppModel::storeReviewResult(const ReviewRun& run, const AnalysisResult& result)
{
    if (!reviewRunIsCurrent(run) || Text::trimmed(m_modelName) != run.model)
        return false;
    const std::string scope = m_store ? m_store->scopeIdentity() : std::string();
    SavedState state = m_state;
    TaskMemory memory = state.taskMemory.value_or(TaskMemory());
    state.result = memory.reconcile(
        result, state.result ? &*state.result : nullptr, state.retainedObservationIDs(), m_platform.clock.now());
    memory.bindLegacyGuides(state.businessMemory ? state.businessMemory->notes : std::string(), scope);
    // The records' suggestions, with the guides just bound, are what the
    // result shows; summary and diagnostics stay.
    if (state.result) {
        std::vector<Opportunity> current;
        current.reserve(memory.records.size());
        for (const TaskMemory::Record& record : memory.records)
            current.push_back(record.current);
        state.result->opportunities = std::move(current);
    }
    state.taskMemory = std::move(memory);
    const BusinessMemory learned = learningSchemaHints(
        state.businessMemory.value_or(BusinessMemory{"", m_platform.clock.now(), std::nullopt}), result, run.entries,
        scope);
    if (!learned.notes.empty() || !learned.facts.value_or(std::vector<BusinessFact>()).empty())
        state.businessMemory = learned;
    setState(std::move(state));
    resetBackgroundRecovery(false);

    state = m_state;
    state.refreshWorkflowTiming(true);
    state.lastAnalyzed = automaticWorkNow();
    state.analysisVersion = AnalysisAPI::analysisVersion;
    state.analyzedIDs.emplace();
    for (const Activity& entry : run.entries)
        state.analyzedIDs->push_back(entry.id);
    if (run.automatic) {
        state.backgroundReviewedScope = EvidenceLedger::reviewScope(
            run.entries, run.model, run.images, EvidenceLedger::ReuseMode::automaticAdditive);
        if (!state.backgroundReviewCheckpoint)
            state.backgroundReviewCheckpoint = BackgroundReviewCheckpoint();
        state.markAutomaticallyReviewed(sharedActivities(run.entries), m_platform.clock.now());
        state.automaticReviewCompletedAt = automaticWorkNow();
        state.backgroundLastReviewedTimestamp
            = std::ranges::max(run.entries, {}, [](const Activity& entry) { return entry.timestamp.seconds; })
                  .timestamp;
        state.lastAutomaticReviewFoundWorkflow = !result.opportunities.empty();
    }
    state.analyzedBatchCount = static_cast<std::int64_t>(run.plan.batches.size());
    setState(std::move(state));
    // A failure below is the run's failure; the merged result stays and the
    // next save writes it.
    if (m_store)
        m_store->save(m_state);
    if (run.automatic) {
        if (m_store)
            m_store->saveBackgroundReviewBatch(std::nullopt);
        m_backgroundBatch.reset();
    } else {
        setSelectedTab("Suggestions");
    }
    recordReviewElapsedTime();
    persist();
    setStatus(suggestionsFoundStatus(result.opportunities.size()));
    queueBuildGuides(run.automatic);
    return true;
}

void AppModel::recordReviewElapsedTime()
{
    if (!m_state.lastAnalysisUsage)
        return;
    SavedState state = m_state;
    state.lastAnalysisUsage->elapsedSeconds
        = std::max(0.0, m_platform.clock.now() - state.lastAnalysisUsage->started);
    setState(std::move(state));
}

void AppModel::failReviewRun(const ReviewRun& run, const std::exception_ptr& error)
{
    if (!reviewRunIsCurrent(run))
        return;
    if (!run.connected) {
        // Nothing was sent: the usage of the run before stays the last.
        SavedState state = m_state;
        state.lastAnalysisUsage = run.earlierUsage;
        setState(std::move(state));
        return refuseReviewConnection(error, run.automatic);
    }
    recordReviewElapsedTime();
    persist();
    // Saving may have paused observation and ended the run meanwhile.
    if (!reviewRunIsCurrent(run))
        return;
    if (!run.automatic) {
        const std::string description = errorDescription(error);
        setError(description);
        setStatus(std::string(analysisDidNotFinishPrefix) + description);
        return;
    }
    const std::optional<AutomaticReviewRejection> rejection = errorAs<AutomaticReviewRejection>(error);
    if (!rejection)
        return handleBackgroundFailure(error, "review");
    try {
        if (!deferRejectedAutomaticReview(*rejection, run.entries, run.model))
            handleBackgroundFailure(error, "review");
    } catch (...) {
        handleBackgroundFailure(std::current_exception(), "review");
    }
}

bool AppModel::deferRejectedAutomaticReview(
    const AutomaticReviewRejection& rejection, const std::vector<Activity>& entries, const std::string& model)
{
    if (!m_store || !m_backgroundBatch
        || m_backgroundBatch->windowVersion != BackgroundReviewBatch::currentWindowVersion
        || m_backgroundBatch->entries != entries || m_backgroundBatch->model != model
        || Text::trimmed(m_modelName) != model || !savedBatchIsPermitted(*m_backgroundBatch))
        return false;
    const BackgroundReviewBatch& batch = *m_backgroundBatch;
    batch.validate();
    const std::vector<std::string> newIDs = batch.newObservationIDs.value_or(std::vector<std::string>());
    const std::unordered_set<std::string> fresh(newIDs.begin(), newIDs.end());
    std::vector<Activity> deferred;
    std::ranges::copy_if(
        batch.entries, std::back_inserter(deferred), [&](const Activity& entry) { return fresh.contains(entry.id); });
    SavedState state = m_state;
    BackgroundReviewCheckpoint checkpoint = state.backgroundReviewCheckpoint.value_or(BackgroundReviewCheckpoint());
    checkpoint.markDeferred(deferred, model, m_store->scopeIdentity(), AnalysisAPI::analysisVersion);
    state.backgroundReviewCheckpoint = std::move(checkpoint);
    state.backgroundFailureDiagnostic = BackgroundFailureDiagnostic(std::make_exception_ptr(rejection), "review");
    m_store->save(state);
    setState(std::move(state));
    removeSavedReviewBatch();
    return true;
}

bool AppModel::runsOffline() const { return !m_allowExternalWork && m_isolatedAnalysisRuntime; }

void AppModel::reviewSavedObservationsOffline()
{
    if (runsOffline())
        scheduleBackgroundAnalysis();
}

SharedOutcome<void> AppModel::awaitOfflineAnalysisJobs()
{
    SharedOutcome<void> done;
    if (!runsOffline()) {
        done.complete();
        return done;
    }
    awaitReviewThenGuides(m_platform.main, m_analysisTask ? m_analysisTask->ended : std::nullopt,
        [this, alive = m_liveness.token()]() -> std::optional<SharedOutcome<void>> {
            if (!alive.isAlive() || !m_guideQueueTask)
                return std::nullopt;
            return m_guideQueueTask->ended;
        },
        done);
    return done;
}

SharedOutcome<void> AppModel::pauseAndAwaitOfflineAnalysisJobs()
{
    SharedOutcome<void> done;
    if (!runsOffline()) {
        done.complete();
        return done;
    }
    const std::optional<SharedOutcome<void>> review = m_analysisTask ? m_analysisTask->ended : std::nullopt;
    const std::optional<SharedOutcome<void>> guides = m_guideQueueTask ? m_guideQueueTask->ended : std::nullopt;
    pause(true);
    awaitReviewThenGuides(m_platform.main, review, [guides] { return guides; }, done);
    return done;
}

} // namespace skeinwell
