#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RealisticObservations.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace {

using namespace skeinwell;

// A review window of 68 observations.
std::vector<Activity> directBenchWindow() { return benchmarks::observations(68, 360); }

// Their compact text cut to the 48,000 bytes of a direct review's window;
// the builder treats it as opaque text.
std::string directBenchText()
{
    std::string text = ObservationCompression::text(directBenchWindow());
    text.resize(std::min<std::size_t>(text.size(), 48'000));
    return text;
}

std::vector<AnalysisImage> directBenchFrames(std::size_t bytes)
{
    std::vector<AnalysisImage> frames;
    for (std::uint8_t i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> data(bytes, static_cast<std::uint8_t>(0x40 + i));
        frames.emplace_back("frame-" + std::to_string(i), "obs", std::move(data), std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    return frames;
}

// The direct review request as a run builds it and the reply cache keys it.
void directRequestBench(benchmark::State& state, std::size_t frameBytes)
{
    const std::string text = directBenchText();
    const std::vector<AnalysisImage> frames = directBenchFrames(frameBytes);
    const AnalysisAPI::RequestContent content{
        .text = text,
        .model = AnalysisAPI::solModel,
        .phase = "",
        .outputSchema = AutomaticWorkflowReview::schema(),
        .baseInstructions = AutomaticWorkflowReview::instructions(),
        .maximumBodyBytes = 256'000,
        .images = frames,
        .responseName = AutomaticWorkflowReview::responseName,
        .maximumOutput = 10'000,
        .cacheScope = "scope-digest",
    };
    std::size_t bodyBytes = 0;
    for (auto _ : state) {
        const std::string body = AnalysisAPI::requestBody(content);
        benchmark::DoNotOptimize(AnalysisResponseCache::key(body));
        bodyBytes = body.size();
    }
    state.counters["text bytes"] = static_cast<double>(text.size());
    state.counters["body bytes"] = static_cast<double>(bodyBytes);
}

void BM_DirectReviewRequest(benchmark::State& state) { directRequestBench(state, 600'000); }
BENCHMARK(BM_DirectReviewRequest)->Unit(benchmark::kMillisecond);

void BM_DirectReviewRequestLargestImages(benchmark::State& state)
{
    directRequestBench(state, AnalysisImage::maximumBytes);
}
BENCHMARK(BM_DirectReviewRequestLargestImages)->Unit(benchmark::kMillisecond);

// A full answer: twelve jobs over 68 observations, each with a destination
// and a complete suggestion.
void BM_DirectReviewResult(benchmark::State& state)
{
    const std::vector<Activity> window = directBenchWindow();
    AutomaticWorkflowReview answer{.summary = "Deals moved to proposal", .decisions = {}, .discardedCandidates = {}};
    for (std::size_t job = 0; job < AutomaticWorkflowReview::maximumDecisions; ++job) {
        const std::string source = window[job * 5].id;
        const std::string destination = window[job * 5 + 1].id;
        WorkflowGroup group{.id = "g" + std::to_string(job),
            .candidateIDs = {},
            .task = "Move deal " + std::to_string(job) + " to proposal",
            .outcome = "Stage set to Proposal",
            .groupingReason = "Same stage rule",
            .distinctFromOtherGroups = "Another customer",
            .evidenceIDs = {source, destination},
            .fieldRelationships = {},
            .requiredResults = std::nullopt,
            .unresolvedResults = std::nullopt,
            .toolRoles = std::vector<ToolRole>{
                {"r1", "Sheets", "reference", "Deal row visible", {"Stage"}, {source}, false, {}},
                {"r2", "CRM", "destination", "Stage set", {"Stage"}, {source, destination}, true, {source, destination}},
            }};
        AutomaticWorkflowReview::Suggestion suggestion{.title = "Set the stage from the sheet",
            .manualWork = "You copy each stage by hand.",
            .manualAction = "Copy stage",
            .trigger = "A row changes",
            .steps = {"Read the row", "Find the deal", "Set the stage"},
            .workflow = {{{"Sheets"}, "Read the row"}, {{"CRM", "Make"}, "Set the stage"}},
            .benefit = "Stages stay current.",
            .confidence = "likely",
            .assumptions = {"One deal per row"},
            .feasibilityChecks = {"CRM stage field"},
            .question = "",
            .needsClarification = false};
        answer.decisions.push_back({std::move(group), std::move(suggestion)});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(answer.result({}, window));
}
BENCHMARK(BM_DirectReviewResult)->Unit(benchmark::kMillisecond);

} // namespace
