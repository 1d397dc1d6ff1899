#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "bench/BusinessMemoryBenchData.hpp"
#include "bench/StorageBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/GuideModelFixtures.hpp"

namespace {

using namespace skeinwell;

constexpr std::size_t queuedSuggestions = 40;

// A full scope (2,000 saved observations, a full review queue), 6,000
// characters of notes and 512 facts, and 40 large suggestions remembered
// in task memory and listed in the result, each with a guide of the right
// model whose requirements have changed since and whose new fingerprint the
// queue has already attempted: the walk checks freshness and derives a
// fingerprint for every one and attempts none.
struct FullGuideScope {
    fixtures::FakeSetupPipeline pipeline;
    ManualClock runtimeClock;
    fixtures::AppModelPlatform platform;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;

    FullGuideScope()
    {
        AppModel::Options options;
        options.allowExternalWork = false;
        options.isolatedAnalysisRuntime
            = IsolatedAnalysisRuntime(std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &runtimeClock),
                std::make_shared<fixtures::FakeResponsesTransport>());
        options.setupPipeline = pipeline.function();
        model = std::make_unique<AppModel>(platform.platform(), store, std::move(options));
        platform.waitForHistory(*model);

        SavedState state = benchmarks::fullSavedState();
        state.businessMemory = benchdata::benchMemory();
        state.setupAttempts.emplace();
        const BusinessMemory& memory = *state.businessMemory;
        for (std::size_t i = 0; i < queuedSuggestions; ++i) {
            Opportunity item = benchdata::largeSuggestion();
            item.id = "task-" + std::to_string(i);
            Opportunity earlier = item;
            earlier.trigger = "An earlier trigger";
            SetupPipelineRun made{earlier, "", "gpt-6.1-sol", nullptr, std::nullopt, memory.notes, {}, false,
                model->setupAccountScope(), memory};
            item.researchedSetup = fixtures::stampedGuide(fixtures::readyGuide(), made);
            const std::string identity = SetupResearch::fingerprint(
                buildWorkflowRequirements(item, memory.notes, model->setupAccountScope(), &memory), "gpt-6.1-sol");
            (*state.setupAttempts)[identity] = runtimeClock.now();
            fixtures::addRememberedSuggestion(state, item, platform.clock.now());
        }
        model->setState(std::move(state));
    }
};

void walkGuideQueue(FullGuideScope& scope)
{
    scope.model->queueBuildGuides(true);
    scope.platform.executor.runUntilIdle();
}

void checkNothingAttempted(benchmark::State& state, const FullGuideScope& scope)
{
    if (scope.model->hasGuideQueueTask() || scope.pipeline.runs("task-0") != 0)
        state.SkipWithError("the queue attempted a guide");
}

// The walk a scheduler tick starts while no automatic run is active, over
// the same scope as the walk before it: the whole of it on the GUI thread.
void BM_GuideQueueWalkWhenEverySuggestionIsSkipped(benchmark::State& state)
{
    FullGuideScope scope;
    walkGuideQueue(scope);
    for (auto _ : state)
        walkGuideQueue(scope);
    checkNothingAttempted(state, scope);
}
BENCHMARK(BM_GuideQueueWalkWhenEverySuggestionIsSkipped)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first walk after the business knowledge changed (here only its date,
// so every guide stays attempted): every suggestion's requirements are
// built again.
void BM_GuideQueueWalkAfterTheBusinessKnowledgeChanged(benchmark::State& state)
{
    FullGuideScope scope;
    walkGuideQueue(scope);
    for (auto _ : state) {
        state.PauseTiming();
        SavedState changed = scope.model->state();
        changed.businessMemory->updatedAt = changed.businessMemory->updatedAt + 1;
        scope.model->setState(std::move(changed));
        state.ResumeTiming();
        walkGuideQueue(scope);
    }
    checkNothingAttempted(state, scope);
}
BENCHMARK(BM_GuideQueueWalkAfterTheBusinessKnowledgeChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// One finished guide run on the full scope, the preparation itself
// answering at once: the GUI thread's checks, the guide bound to its task
// and put into the result, the timing refresh and the save, plus the hops
// to and from the job's thread.
void BM_GuideRunOnTheGuiThread(benchmark::State& state)
{
    FullGuideScope scope;
    const Opportunity item = scope.model->state().result->opportunities.front();
    for (auto _ : state) {
        const auto outcome = scope.model->researchSetup(item, "", "", true);
        scope.platform.executor.runUntil(outcome);
        if (!outcome.get().ready())
            state.SkipWithError("no guide");
    }
}
BENCHMARK(BM_GuideRunOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// What one usage report of a guide run costs on the GUI thread: the usage
// stored in the state, which is then saved (a run reports up to six times).
void BM_GuideUsageReportApplied(benchmark::State& state)
{
    FullGuideScope scope;
    AnalysisUsage usage;
    usage.model = "gpt-6.1-sol";
    for (auto _ : state) {
        ++usage.requests;
        SavedState next = scope.model->state();
        next.lastSetupUsage = usage;
        scope.model->setState(std::move(next));
        scope.model->persist();
    }
}
BENCHMARK(BM_GuideUsageReportApplied)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
