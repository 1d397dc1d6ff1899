#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/DesignReviewPlan.hpp"
#include "SkeinwellCore/Analysis/EvidenceExtraction.hpp"
#include "SkeinwellCore/Analysis/WorkflowDesign.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "bench/RealisticObservations.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;

constexpr std::string_view stagedBenchModel = "gpt-6-luna";

// One group's evidence: 300 screens of about 900 characters, far more than
// one 24,000-byte design text holds.
void BM_DesignReviewPlan(benchmark::State& state)
{
    const std::vector<Activity> entries = benchmarks::observations(300, 900);
    const std::string group = R"([{"id":"group-1","task":"Move deals into the CRM"}])";
    for (auto _ : state) {
        const DesignReviewPlan plan(entries, group, "\nREVIEW CONTEXT:\nA small agency.", stagedBenchModel);
        benchmark::DoNotOptimize(plan.batches().size());
    }
}
BENCHMARK(BM_DesignReviewPlan)->Unit(benchmark::kMillisecond);

ToolRole stagedBenchFragment(std::string id, std::vector<std::string> evidence)
{
    return {std::move(id), "CRM", "destination", "The deal stage was set to Proposal.", {"Stage", "Amount"},
        std::move(evidence), false, {}};
}

// A full extraction batch: 68 screens, 120 fragments citing one to three
// of them.
void BM_ExtractionReportChecks(benchmark::State& state)
{
    const std::vector<Activity> entries = benchmarks::observations(68, 700);
    ToolEvidenceReport report{"Deals were moved into the CRM.", {}, std::string(stagedBenchModel)};
    for (std::size_t i = 0; i < 120; ++i) {
        std::vector<std::string> cited;
        for (std::size_t j = 0; j <= i % 3; ++j)
            cited.push_back(entries[(i + j * 7) % entries.size()].id);
        report.observations.push_back(stagedBenchFragment("f" + std::to_string(i), std::move(cited)));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnalysisAPI::checked(report, entries));
        benchmark::DoNotOptimize(AnalysisAPI::needsStrongerCheck(report, entries, {}));
    }
}
BENCHMARK(BM_ExtractionReportChecks)->Unit(benchmark::kMillisecond);

// Replies at once: a fragment per screen shown to extraction, and a design
// citing the first two screens of the batch for every design slot.
fixtures::FakeResponsesTransport::Answer stagedBenchExtraction()
{
    return [](const HttpRequest& request, std::stop_token) {
        const std::string input = nlohmann::json::parse(request.body)["input"].get<std::string>();
        ToolEvidenceReport report{"Deals were moved.", {}, std::nullopt};
        std::size_t at = 0;
        while ((at = input.find("\"id\":\"", at)) != std::string::npos) {
            at += 6;
            const std::string id = input.substr(at, input.find('"', at) - at);
            report.observations.push_back(stagedBenchFragment("x", {id}));
        }
        return HttpResponse{
            fixtures::FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(report), stagedBenchModel), 200, {}};
    };
}

fixtures::FakeResponsesTransport::Answer stagedBenchDesign()
{
    return [](const HttpRequest& request, std::stop_token) {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        const std::string slot = body["text"]["format"]["schema"]["required"][0].get<std::string>();
        nlohmann::json answer = nlohmann::json::object();
        answer[slot] = nullptr;
        return HttpResponse{
            fixtures::FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(answer), stagedBenchModel), 200, {}};
    };
}

// A day's review without the model's time: 2,000 screens whose evidence is
// all in the ledger from earlier runs, then five groups of 40 screens
// designed over an instant transport.
void BM_StagedReviewWithoutTheModel(benchmark::State& state)
{
    const std::vector<Activity> entries = benchmarks::observations(2'000, 700);
    const AnalysisPlan plan(entries, 24'000, "");
    fixtures::TemporaryFolder folder("skeinwell-bench");
    const EvidenceLedger ledger(folder.path() / "evidence-parts");
    const auto clock = std::make_shared<ManualClock>(Date{800'100'000});
    const auto transport = std::make_shared<fixtures::FakeResponsesTransport>();
    transport->answer("tool_evidence", stagedBenchExtraction());
    transport->answer("workflow_design", stagedBenchDesign());
    const auto session = [&] {
        return std::make_unique<AnalysisRequestSession>(std::string(stagedBenchModel), clock,
            AnalysisRequestSession::Connections{transport, nullptr, nullptr, {}, {}, {}});
    };
    {
        auto filling = session();
        AnalysisAPI::collectEvidence(
            plan, "sk-bench", stagedBenchModel, {}, &ledger, *filling, EvidenceLedger::ReuseMode::strict, *clock, {});
    }
    std::vector<WorkflowGroup> groups(5);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].id = "group-" + std::to_string(g + 1);
        for (std::size_t i = 0; i < 40; ++i)
            groups[g].evidenceIDs.push_back(entries[g * 400 + i * 10].id);
    }
    const WorkflowReview review{"Deals are moved into the CRM.", groups, {}};

    for (auto _ : state) {
        auto run = session();
        const AnalysisAPI::CollectedEvidence evidence = AnalysisAPI::collectEvidence(
            plan, "sk-bench", stagedBenchModel, {}, &ledger, *run, EvidenceLedger::ReuseMode::strict, *clock, {});
        const AnalysisResult result = AnalysisAPI::designedResult(review, groups, {}, evidence.diagnostics, plan,
            "\nREVIEW CONTEXT:\nA small agency.", "sk-bench", stagedBenchModel, {}, *run, {});
        benchmark::DoNotOptimize(result.opportunities.size());
        state.counters["parts"] = static_cast<double>(evidence.reusedParts);
    }
}
BENCHMARK(BM_StagedReviewWithoutTheModel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
