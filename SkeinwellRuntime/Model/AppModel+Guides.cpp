#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>
#include <unordered_set>

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/RunOnMain.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/GuideResearch/SetupFailureText.hpp"
#include "SkeinwellCore/GuideResearch/SetupJobs.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchPipeline.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view setupBusyText = "Let the current analysis finish first.";
constexpr std::string_view setupWorkflowGoneText = "This workflow is no longer in your history.";
constexpr std::string_view setupChangedText
    = "This suggestion or your business knowledge changed during research. Open its latest setup to try again.";
constexpr std::string_view setupNotTakenText
    = "This workflow changed while its guide was being prepared. Your saved guide is still available.";
constexpr std::string_view setupCacheFolderName = "setup-checkpoints";

const BusinessMemory* businessPointer(const std::optional<BusinessMemory>& memory)
{
    return memory ? &*memory : nullptr;
}

std::string businessNotes(const std::optional<BusinessMemory>& memory)
{
    return memory ? memory->notes : std::string();
}

// The job key: the suggestion, the guide fingerprint of its requirements
// with the model, and a mark for a forced refresh, which never shares a job
// with an ordinary request.
std::string setupJobKey(const Opportunity& item, const std::string& notes, const std::string& scope,
    const std::optional<BusinessMemory>& business, const std::string& model, bool forceRefresh)
{
    return item.id + ":"
        + SetupResearch::fingerprint(buildWorkflowRequirements(item, notes, scope, businessPointer(business)), model)
        + (forceRefresh ? ":refresh" : "");
}

const Opportunity* findSuggestion(const SavedState& state, const std::string& id)
{
    if (!state.result)
        return nullptr;
    const auto& suggestions = state.result->opportunities;
    const auto found
        = std::find_if(suggestions.begin(), suggestions.end(), [&](const Opportunity& item) { return item.id == id; });
    return found == suggestions.end() ? nullptr : &*found;
}

// The value of an optional map, created empty when absent.
template <class T>
T& presentValue(std::optional<T>& value)
{
    return value ? *value : value.emplace();
}

bool isSetupCancellation(const std::exception_ptr& error) { return errorAs<CancellationError>(error).has_value(); }

} // namespace

// One run of the automatic guide queue: posted steps on the GUI thread that
// share this record.
struct AppModel::GuideQueueRun {
    std::uint64_t token = 0;
    bool automatic = false;
    std::string model;
    std::stop_token stop;
    std::vector<std::string> candidates;
    std::size_t next = 0;
    // Completed when the run ends, or when its last step lets it go.
    SharedOutcome<void> ended;

    GuideQueueRun() = default;
    GuideQueueRun(const GuideQueueRun&) = delete;
    GuideQueueRun& operator=(const GuideQueueRun&) = delete;
    ~GuideQueueRun() { ended.complete(); }
};

SharedOutcome<ResearchedSetup> AppModel::researchSetup(const Opportunity& item, const std::string& question,
    const std::string& answer, bool forceRefresh, std::stop_token caller, bool userStarted)
{
    SharedOutcome<ResearchedSetup> outcome;
    try {
        // A guide the user asks for goes before automatic work: an automatic
        // review is stopped once the guide's job is about to start.
        const bool reviewInTheWay = m_isAnalyzing && !(userStarted && m_automaticReviewRunning);
        if (m_isDemo || reviewInTheWay || m_isRemovingData)
            throw AnalysisError(std::string(setupBusyText));
        Opportunity current = item;
        if (m_state.taskMemory) {
            const Opportunity* found = m_state.taskMemory->candidate(item.id);
            if (!found)
                throw AnalysisError(std::string(setupWorkflowGoneText));
            current = *found;
        }
        const bool answered = !Text::trimmed(answer).empty();
        if (answered) {
            const Date now = m_platform.clock.now();
            const BusinessMemory memory = m_state.businessMemory.value_or(BusinessMemory{"", now, std::nullopt});
            saveBusinessMemory(answering(memory, question, answer, current, setupAccountScope(), now));
        }
        const std::uint64_t token = m_setupGeneration;
        if (!m_setupCancellationTask) {
            continueSetupResearch(current, answered, forceRefresh, userStarted, token, caller, outcome);
            return outcome;
        }
        m_setupCancellationTask->then(m_platform.main,
            [this, alive = m_liveness.token(), current, answered, forceRefresh, userStarted, token, caller, outcome](
                SharedOutcome<void>) mutable {
                if (!alive.isAlive()) {
                    outcome.fail(std::make_exception_ptr(CancellationError()));
                    return;
                }
                continueSetupResearch(current, answered, forceRefresh, userStarted, token, caller, outcome);
            });
    } catch (...) {
        outcome.fail(std::current_exception());
    }
    return outcome;
}

void AppModel::continueSetupResearch(const Opportunity& current, bool answered, bool forceRefresh, bool userStarted,
    std::uint64_t token, std::stop_token caller, SharedOutcome<ResearchedSetup> outcome)
{
    try {
        if (caller.stop_requested() || m_setupGeneration != token)
            throw CancellationError();
        const std::optional<BusinessMemory> business = m_state.businessMemory;
        const std::string notes = businessNotes(business);
        const std::string model = Text::trimmed(m_modelName);
        const std::string scope = setupAccountScope();
        if (!forceRefresh && !answered) {
            const Opportunity* saved = findSuggestion(m_state, current.id);
            if (saved && saved->researchedSetup
                && isCurrent(*saved->researchedSetup, current, notes, model, scope, businessPointer(business))) {
                outcome.complete(*saved->researchedSetup);
                return;
            }
        }
        // Without task memory no guide can be stored: refuse before any
        // request is paid for or an automatic review is stopped.
        if (!m_state.taskMemory)
            throw AnalysisError(std::string(setupWorkflowGoneText));
        if (m_backgroundTask || (userStarted && m_automaticReviewRunning))
            stopAutomaticReview();
        const std::string key = setupJobKey(current, notes, scope, business, model, forceRefresh);
        enterSetupWait(current.id);

        SetupJobs::Operation operation
            = [model = this, alive = m_liveness.token(), &main = m_platform.main, pipeline = m_setupPipeline, current,
                  notes, business, selected = model, token, forceRefresh, userStarted](std::stop_token stop) {
                  return performSetup(SetupJobContext{model, alive, main, pipeline, userStarted, stop}, current, notes,
                      business, selected, token, forceRefresh);
              };
        auto request = m_platform.workers.startDetached(
            [jobs = m_setupJobs, key, operation = std::move(operation), caller](
                std::stop_token) mutable { return jobs->value(key, std::move(operation), caller); });
        request.outcome().then(m_platform.main,
            [this, alive = m_liveness.token(), id = current.id, outcome](
                SharedOutcome<ResearchedSetup> finished) mutable {
                if (alive.isAlive())
                    leaveSetupWait(id);
                outcome.completeWith([&] { return finished.get(); });
            });
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

void AppModel::enterSetupWait(const std::string& id)
{
    ++m_setupWaiters;
    ++m_setupWaitingByID[id];
    if (m_setupWaiters == 1)
        Q_EMIT setupResearchInProgressChanged();
    if (m_preparingWorkflowIDs.insert(id).second)
        Q_EMIT preparingWorkflowIDsChanged();
}

void AppModel::leaveSetupWait(const std::string& id)
{
    --m_setupWaiters;
    if (m_setupWaiters == 0)
        Q_EMIT setupResearchInProgressChanged();
    auto entry = m_setupWaitingByID.try_emplace(id, 1).first;
    if (--entry->second > 0)
        return;
    m_setupWaitingByID.erase(entry);
    if (m_preparingWorkflowIDs.erase(id) > 0)
        Q_EMIT preparingWorkflowIDsChanged();
}

ResearchedSetup AppModel::performSetup(const SetupJobContext& job, const Opportunity& item, const std::string& memory,
    const std::optional<BusinessMemory>& businessMemory, const std::string& selectedModel, std::uint64_t token,
    bool forceRefresh)
{
    // Every step that reads or writes the model runs on the GUI thread, and
    // only while the model lives and this run's generation is current.
    const auto onModel = [&](auto step) {
        return runOnMain(job.main, job.stop, [&] {
            if (!job.alive.isAlive() || job.stop.stop_requested() || job.model->m_setupGeneration != token)
                throw CancellationError();
            return step(*job.model);
        });
    };
    // The job's own thread reads the keyring: its unlock prompt, or a
    // keyring that does not answer, holds up this job only.
    const AICredentialRequest credential
        = onModel([&](AppModel& model) { return model.aiCredentialRequest(job.userStarted); });
    std::optional<std::string> secret = readAICredential(credential);
    const SetupPipelineRun run = onModel([&](AppModel& model) {
        AIConnection connection = model.aiConnectionWith(credential, std::move(secret));
        SetupPipelineRun prepared{item, std::move(connection.key), selectedModel, std::move(connection.transport),
            std::nullopt, memory, model.setupUsageReport(token), forceRefresh, model.setupAccountScope(),
            businessMemory};
        if (model.m_store)
            prepared.cacheFolder = model.m_store->directory() / setupCacheFolderName;
        return prepared;
    });
    ResearchedSetup guide = job.pipeline(run, job.stop);
    return onModel([&](AppModel& model) { return model.storeResearchedSetup(guide, run); });
}

SetupPipeline AppModel::standardSetupPipeline() const
{
    // Guides of an isolated runtime go by its clock; the runtime copy keeps
    // that clock alive for as long as a job may run.
    std::optional<IsolatedAnalysisRuntime> runtime = m_isolatedAnalysisRuntime;
    return [network = m_platform.network, &platformClock = m_platform.clock, runtime](
               const SetupPipelineRun& run, std::stop_token stop) {
        const Clock& clock = runtime ? runtime->now() : platformClock;
        std::optional<AnalysisResponseCache> cache;
        if (run.cacheFolder)
            cache.emplace(*run.cacheFolder, &clock);
        SetupResearch::SetupConnection connection;
        connection.transport = run.transport.get();
        connection.platform = network.get();
        connection.cache = cache ? &*cache : nullptr;
        connection.clock = &clock;
        return SetupResearch::build(run.item, run.key, run.model, connection, run.memory, run.usage, run.forceRefresh,
            run.accountScope, businessPointer(run.businessMemory), stop);
    };
}

SetupUsageRecorder::Report AppModel::setupUsageReport(std::uint64_t token)
{
    return [this, alive = m_liveness.token(), &main = m_platform.main, token](const AnalysisUsage& usage) {
        main.post([this, alive, token, usage] {
            if (!alive.isAlive() || m_setupGeneration != token)
                return;
            SavedState state = m_state;
            state.lastSetupUsage = usage;
            setState(std::move(state));
            persist();
        });
    };
}

// Checks that the suggestion still stands as research found it, then binds
// the guide to its task, puts it into the saved result, refreshes the
// timing, records or clears a blocker and saves.
ResearchedSetup AppModel::storeResearchedSetup(const ResearchedSetup& guide, const SetupPipelineRun& run)
{
    const auto changed = [] { return AnalysisError(std::string(setupChangedText)); };
    if (!m_state.result)
        throw changed();
    auto& suggestions = m_state.result->opportunities;
    const auto position = std::find_if(
        suggestions.begin(), suggestions.end(), [&](const Opportunity& item) { return item.id == run.item.id; });
    if (position == suggestions.end() || !m_state.taskMemory)
        throw changed();
    const std::size_t index = static_cast<std::size_t>(position - suggestions.begin());
    const Opportunity* latest = m_state.taskMemory->candidate(run.item.id);
    if (!latest)
        throw changed();
    const std::optional<BusinessMemory> business = m_state.businessMemory;
    const std::string notes = businessNotes(business);
    const std::string scope = setupAccountScope();
    const std::string model = Text::trimmed(m_modelName);
    const std::string nowKey = setupJobKey(*latest, notes, scope, business, model, false);
    const std::string thenKey
        = setupJobKey(run.item, run.memory, run.accountScope, run.businessMemory, run.model, false);
    if (nowKey != thenKey || !isCurrent(guide, *latest, notes, model, scope, businessPointer(business)))
        throw changed();

    SavedState state = m_state;
    const std::optional<Opportunity> updated = state.taskMemory->apply(
        guide, run.item, m_platform.clock.now(), notes, scope, businessPointer(state.businessMemory));
    setState(state);
    if (!updated)
        throw AnalysisError(std::string(setupNotTakenText));
    state.result->opportunities[index] = *updated;
    setState(state);
    state.refreshWorkflowTiming(true);
    setState(state);
    if (!guide.blocker.empty()) {
        if (!state.setupFailures) {
            state.setupFailures.emplace();
            setState(state);
        }
        (*state.setupFailures)[run.item.id] = guide.blocker;
        setState(std::move(state));
    } else if (state.setupFailures) {
        state.setupFailures->erase(run.item.id);
        setState(std::move(state));
    }
    persist();

    if (!guide.ready() && !guide.question.empty())
        return guide;
    const Opportunity* stored = findSuggestion(m_state, run.item.id);
    return stored && stored->researchedSetup ? *stored->researchedSetup : guide;
}

void AppModel::cancelSetupResearch()
{
    ++m_guideQueueGeneration;
    if (m_guideQueueTask)
        m_guideQueueTask->cancel();
    m_guideQueueTask.reset();
    ++m_setupGeneration;
    // Each cancellation runs after the one before it; the call itself
    // returns at once.
    auto cancellation
        = m_platform.workers.startDetached([previous = m_setupCancellationTask, jobs = m_setupJobs](std::stop_token) {
              if (previous) {
                  try {
                      previous->wait();
                  } catch (...) {
                      // An earlier cancellation's failure does not stop this one.
                  }
              }
              jobs->cancel();
          });
    m_setupCancellationTask = cancellation.outcome();
}

void AppModel::retrySetupGuide(const Opportunity& item, const std::string& question, const std::string& answer)
{
    if (m_setupWaiters > 0 || m_isAnalyzing)
        return;
    researchSetup(item, question, answer, false)
        .then(m_platform.main, [this, alive = m_liveness.token(), id = item.id](SharedOutcome<ResearchedSetup> done) {
            if (!alive.isAlive())
                return;
            try {
                done.get();
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (isSetupCancellation(error))
                    return;
                // Nothing is wrong with this guide: the AI could not be used.
                if (errorAs<AIUnavailableError>(error))
                    return setError(errorDescription(error));
                SavedState state = m_state;
                if (!state.setupFailures) {
                    state.setupFailures.emplace();
                    setState(state);
                }
                (*state.setupFailures)[id] = SetupResearch::failureText(error);
                setState(std::move(state));
                persist();
            }
        });
}

QStringList AppModel::preparingWorkflowIDList() const
{
    QStringList ids;
    for (const std::string& id : m_preparingWorkflowIDs)
        ids.append(QString::fromStdString(id));
    return ids;
}

// The automatic guide queue.

Date AppModel::automaticWorkNow() const
{
    return m_isolatedAnalysisRuntime ? m_isolatedAnalysisRuntime->now().now() : m_platform.clock.now();
}

void AppModel::queueBuildGuides(bool automatic, const std::optional<std::string>& /*preferredWorkflowID*/)
{
    if (!m_allowExternalWork && !m_isolatedAnalysisRuntime)
        return;
    if (reviewHold())
        return;
    if (m_guideQueueTask)
        m_guideQueueTask->cancel();
    auto run = std::make_shared<GuideQueueRun>();
    run->token = ++m_guideQueueGeneration;
    m_automaticGuideQueue = automatic;
    run->automatic = automatic;
    run->model = Text::trimmed(m_modelName);
    ModelTask task;
    run->stop = task.stop.get_token();
    task.ended = run->ended;
    m_guideQueueTask = std::move(task);
    m_platform.main.post([this, alive = m_liveness.token(), run] {
        if (!alive.isAlive())
            return;
        if (m_state.result)
            for (const Opportunity& item : m_state.result->opportunities)
                if (!item.asksForClarification() && item.feedback != "dismissed")
                    run->candidates.push_back(item.id);
        const std::unordered_set<std::string> listed(run->candidates.begin(), run->candidates.end());
        m_guideQueueVerdicts.keepOnly([&](const std::string& id) { return listed.contains(id); });
        continueGuideQueue(run);
    });
}

void AppModel::continueGuideQueue(const std::shared_ptr<GuideQueueRun>& run)
{
    // The queue walks at every scheduler tick: what each suggestion's
    // requirements give is worked out again only when they changed, and
    // nothing is copied or encoded while they have not.
    const std::optional<BusinessMemory>& business = m_state.businessMemory;
    m_guideQueueVerdicts.use(business ? std::string_view(business->notes) : std::string_view(), setupAccountScope(),
        run->model, business);
    std::optional<std::unordered_set<std::string>> shared; // built for the first suggestion that needs it
    while (run->next < run->candidates.size()) {
        const std::string id = run->candidates[run->next++];
        if (run->stop.stop_requested() || reviewHold())
            break;
        const Opportunity* saved = findSuggestion(m_state, id);
        if (!saved || Text::trimmed(m_modelName) != run->model)
            break;
        // Points into the state: valid until the state is next replaced.
        const Opportunity* item = m_state.taskMemory ? m_state.taskMemory->candidate(id) : nullptr;
        if (!item)
            item = saved;
        if (run->automatic && usesIncludedAI()) {
            if (!shared) {
                shared.emplace();
                if (const auto& ids = m_state.automaticObservationIDs)
                    shared->insert(ids->begin(), ids->end());
            }
            if (!AISharingScope::allowsAutomaticGuide(item->evidenceIDs, *shared))
                continue;
        }
        const GuideQueueVerdicts::Verdict& verdict = m_guideQueueVerdicts.verdict(*item);
        if (verdict.current)
            continue;
        const std::string identity = verdict.identity;
        if (!shouldAttemptSetupGuide(identity))
            continue;
        const Opportunity attempted = *item;
        if (!m_state.setupAttempts) {
            SavedState state = m_state;
            state.setupAttempts.emplace();
            setState(std::move(state));
        }
        researchSetup(attempted, "", "", false, run->stop, !run->automatic)
            .then(m_platform.main,
                [this, alive = m_liveness.token(), run, id, identity](SharedOutcome<ResearchedSetup> attempt) {
                    if (alive.isAlive())
                        finishQueuedAttempt(run, id, identity, attempt);
                });
        return;
    }
    endGuideQueue(*run);
}

void AppModel::finishQueuedAttempt(const std::shared_ptr<GuideQueueRun>& run, const std::string& id,
    const std::string& identity, const SharedOutcome<ResearchedSetup>& attempt)
{
    const Date now = automaticWorkNow();
    try {
        attempt.get();
        SavedState state = m_state;
        presentValue(state.setupAttempts)[identity] = now;
        setState(std::move(state));
        persist();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (run->stop.stop_requested() || isSetupCancellation(error)
            || handleQueuedSetupFailure(error, id, identity, now))
            return endGuideQueue(*run);
    }
    // Give other work its turn before the next attempt.
    m_platform.main.post([this, alive = m_liveness.token(), run] {
        if (!alive.isAlive())
            return;
        if (run->stop.stop_requested())
            return endGuideQueue(*run);
        if (run->automatic) {
            scheduleBackgroundAnalysis();
            if (m_isAnalyzing || reviewHold() || m_automaticFailure)
                return endGuideQueue(*run);
        }
        continueGuideQueue(run);
    });
}

void AppModel::endGuideQueue(const GuideQueueRun& run)
{
    SharedOutcome<void>(run.ended).complete();
    if (m_guideQueueGeneration == run.token)
        m_guideQueueTask.reset();
}

bool AppModel::shouldAttemptSetupGuide(const std::string& identity) const
{
    return !m_state.setupAttempts || !m_state.setupAttempts->contains(identity);
}

bool AppModel::handleQueuedSetupFailure(
    const std::exception_ptr& error, const std::string& workflowID, const std::string& identity, Date now)
{
    if (isSetupCancellation(error))
        return true;
    // Nothing is wrong with this guide: no failure under its suggestion and
    // no attempt, or no guide would be tried again once the keyring opens
    // or the owner signs in again.
    if (errorAs<AIUnavailableError>(error)) {
        handleBackgroundFailure(error, BackgroundFailureDiagnostic::guide);
        return true;
    }
    // One change of the state, one revision: the diagnostic, the failure
    // under the suggestion and, unless it is to be tried again, the attempt.
    SavedState state = m_state;
    state.backgroundFailureDiagnostic = BackgroundFailureDiagnostic(error, BackgroundFailureDiagnostic::guide);
    presentValue(state.setupFailures)[workflowID] = SetupResearch::failureText(error);
    const bool affectsReview = BackgroundAnalysisPolicy::guideFailureAffectsAutomaticReview(error);
    if (!affectsReview
        || BackgroundRecoveryPolicy::decision(error, m_state.backgroundFailureCount.value_or(0) + 1, now).kind
            == BackgroundRecoveryDecision::Kind::attention)
        presentValue(state.setupAttempts)[identity] = now;
    setState(std::move(state));
    if (affectsReview) {
        handleBackgroundFailure(error, BackgroundFailureDiagnostic::guide);
        return true;
    }
    persist();
    return false;
}

} // namespace skeinwell
