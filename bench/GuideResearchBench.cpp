#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/GuideResearch/GuideFreshness.hpp"
#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "bench/BusinessMemoryBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/CheckedGuideFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;

// The most a freshness check can cost: a ready guide whose model and
// requirements match but whose fingerprint only the oldest scheme gives, so
// every scheme is derived, over a large suggestion with 6,000 characters of
// notes and 512 facts. The guide queue and the guide view ask this for
// every suggestion.
void BM_IsCurrentOnlyUnderTheLegacyScheme(benchmark::State& state)
{
    const Opportunity item = benchdata::largeSuggestion();
    const BusinessMemory memory = benchdata::benchMemory();
    const WorkflowRequirements requirements = buildWorkflowRequirements(item, memory.notes, "scope", &memory);
    ResearchedSetup guide = fixtures::checkedStripeGuide();
    guide.model = "gpt-6.1-sol";
    guide.requirements = requirements;
    guide.requirementsHash = semanticFingerprint(requirements);
    guide.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
    guide.fingerprint = SetupResearch::legacyFingerprint(item, memory.notes);
    if (!isCurrent(guide, item, memory.notes, "gpt-6.1-sol", "scope", &memory))
        state.SkipWithError("the guide is not current");
    for (auto _ : state)
        benchmark::DoNotOptimize(isCurrent(guide, item, memory.notes, "gpt-6.1-sol", "scope", &memory));
}
BENCHMARK(BM_IsCurrentOnlyUnderTheLegacyScheme)->Unit(benchmark::kMillisecond);

// The quality checks of a 20-step guide on the real catalogue, every step
// with its bindings: the checked guide with 16 more customer look-ups, each
// a module of its own.
void BM_ValidateTwentyStepGuide(benchmark::State& state)
{
    ResearchedSetup guide = fixtures::checkedStripeGuide();
    const ResearchedSetup::Step customer = guide.steps[1];
    for (int k = 0; guide.steps.size() < 20; ++k) {
        ResearchedSetup::Step copy = customer;
        copy.moduleInstance = "stripe-copy-" + std::to_string(k);
        guide.steps.push_back(copy);
    }
    const std::set<std::string> sources = fixtures::researchedStripeSources();
    try {
        SetupResearch::validate(guide, sources);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    for (auto _ : state)
        SetupResearch::validate(guide, sources);
}
BENCHMARK(BM_ValidateTwentyStepGuide)->Unit(benchmark::kMillisecond);

// A guide request answered from the setup cache with a 200 KB reply: key,
// read, decode and the answer text, no request.
void BM_SendAnsweredFromTheCache(benchmark::State& state)
{
    ManualClock clock;
    fixtures::TemporaryFolder folder("setup-bench");
    const AnalysisResponseCache cache(folder / "setup-checkpoints", &clock);
    fixtures::FakeResponsesTransport api;
    const nlohmann::json extras = {{"text", {{"format", {{"name", "setup_route"}}}}}};
    const std::string answer = "{\"notes\":\"" + std::string(200'000, 'x') + "\"}";
    api.reply("setup_route", 200, fixtures::FakeResponsesTransport::completedReply(answer));
    SetupResearch::SetupConnection connection;
    connection.platform = &api;
    connection.cache = &cache;
    connection.clock = &clock;
    SetupUsageRecorder first("m1", {}, clock);
    SetupResearch::send(
        "sk-bench", "m1", "Research it.", "The workflow.", extras, connection, "Research", first, false, {});
    for (auto _ : state) {
        SetupUsageRecorder recorder("m1", {}, clock);
        benchmark::DoNotOptimize(SetupResearch::send(
            "sk-bench", "m1", "Research it.", "The workflow.", extras, connection, "Research", recorder, false, {}));
    }
    if (api.sent().size() != 1)
        state.SkipWithError("a request was sent");
}
BENCHMARK(BM_SendAnsweredFromTheCache)->Unit(benchmark::kMillisecond);

// The research request's input from a research text of the full 18,000
// bytes that names several catalogue apps, with the catalogue pages it
// adds to the sources.
void BM_ResearchInputOfAFullResearchText(benchmark::State& state)
{
    const std::string sentence = "Copy each Stripe customer into Google Sheets and tag them in Mailchimp. ";
    std::string text;
    while (text.size() + sentence.size() <= SetupResearch::maximumResearchTextBytes)
        text += sentence;
    text.resize(SetupResearch::maximumResearchTextBytes, ' ');
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetupResearch::researchInput(text, ""));
        benchmark::DoNotOptimize(SetupResearch::cataloguePages(text));
    }
}
BENCHMARK(BM_ResearchInputOfAFullResearchText)->Unit(benchmark::kMillisecond);

} // namespace
