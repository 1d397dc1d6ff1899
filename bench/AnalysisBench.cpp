#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;

constexpr Date analysisBenchNow{800'000'000};

std::vector<Activity> analysisBenchObservations(int count)
{
    std::vector<Activity> entries;
    for (int i = 0; i < count; ++i) {
        Activity entry;
        entry.id = "obs-" + std::to_string(i);
        entry.timestamp = analysisBenchNow + i * 10.0;
        entry.lastSeen = entry.timestamp + 5;
        entry.app = "Firefox";
        entry.bundleID = "org.mozilla.firefox";
        entry.title = "Order " + std::to_string(1000 + i) + " - Shop admin";
        for (int line = 0; line < 12; ++line)
            entry.text += "Order " + std::to_string(1000 + i) + " line " + std::to_string(line)
                + ": 2 x Linen shirt, shipped to Berlin, paid by card\n";
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A week of automatic reviews pruned every minute: 700 parts of about 20 KB,
// all fresh and retained, so every run reads and decodes every file.
void BM_LedgerPrune(benchmark::State& state)
{
    fixtures::TemporaryFolder folder("skeinwell-bench");
    const EvidenceLedger ledger(folder.path());
    const std::vector<Activity> entries = analysisBenchObservations(8);
    ToolEvidenceReport facts{"Orders copied from the shop into the sheet", {}, std::nullopt};
    for (int i = 0; i < 40; ++i)
        facts.observations.push_back({"f" + std::to_string(i), "Shop admin", "reference", std::string(400, 'o'),
            {"Order", "Customer", "Total"}, {"obs-0", "obs-1"}, true, {"obs-1"}});
    EvidenceLedger::Part part
        = EvidenceLedger::part(entries, {}, "gpt-6-luna", facts, EvidenceLedger::ReuseMode::strict, analysisBenchNow);
    ObservationIDViews retained;
    for (const Activity& entry : entries)
        retained.insert(entry.id);
    for (int i = 0; i < 700; ++i) {
        part.id = "part-" + std::to_string(i);
        ledger.save(part);
    }
    state.counters["part bytes"] = static_cast<double>(part.encoded().size());
    for (auto _ : state)
        ledger.prune(retained, analysisBenchNow);
}
BENCHMARK(BM_LedgerPrune)->Unit(benchmark::kMillisecond);

// Making the part of a full automatic batch and its review scope: 68
// observations and two large screenshots, hashed whole.
void BM_LedgerPartAndReviewScope(benchmark::State& state)
{
    const std::vector<Activity> entries = analysisBenchObservations(68);
    std::vector<AnalysisImage> images;
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> data(600'000, static_cast<std::uint8_t>(i));
        images.emplace_back("img-" + std::to_string(i), entries[static_cast<std::size_t>(i) * 10].id, std::move(data),
            AnalysisImage::Origin::automatic, entries[static_cast<std::size_t>(i) * 10].timestamp, std::nullopt,
            "Ambiguous visible selection", 50, true, 1);
    }
    const ToolEvidenceReport facts{"Orders copied",
        {{"f1", "Shop admin", "reference", "Order 1000 is open", {"Order"}, {"obs-0"}, false, {}}}, std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvidenceLedger::part(
            entries, images, "gpt-6.1-sol", facts, EvidenceLedger::ReuseMode::strict, analysisBenchNow));
        benchmark::DoNotOptimize(
            EvidenceLedger::reviewScope(entries, "gpt-6.1-sol", images, EvidenceLedger::ReuseMode::automaticAdditive));
    }
}
BENCHMARK(BM_LedgerPartAndReviewScope)->Unit(benchmark::kMillisecond);

// 500 cached answers of 2 to 50 KB, none stale and none mentioning the id,
// so every run reads (or looks at) every entry.
void fillAnalysisBenchCache(const AnalysisResponseCache& cache)
{
    for (int i = 0; i < 500; ++i) {
        ToolEvidenceReport answer{
            std::string(static_cast<std::size_t>(1'500 + (i * 97) % 48'000), 'x'), {}, std::nullopt};
        for (int fragment = 0; fragment < 4; ++fragment)
            answer.observations.push_back({"f" + std::to_string(fragment), "Shop admin", "reference",
                "Order 1000 is open", {"Order"}, {"obs-" + std::to_string(fragment)}, false, {}});
        cache.save(answer, R"({"request":)" + std::to_string(i) + "}");
    }
}

void BM_CacheRemoveReferencing(benchmark::State& state)
{
    fixtures::TemporaryFolder folder("skeinwell-bench");
    const AnalysisResponseCache cache(folder.path());
    fillAnalysisBenchCache(cache);
    for (auto _ : state)
        cache.removeReferencing({"obs-deleted"});
}
BENCHMARK(BM_CacheRemoveReferencing)->Unit(benchmark::kMillisecond);

void BM_CachePrune(benchmark::State& state)
{
    fixtures::TemporaryFolder folder("skeinwell-bench");
    const AnalysisResponseCache cache(folder.path());
    fillAnalysisBenchCache(cache);
    for (auto _ : state)
        cache.prune();
}
BENCHMARK(BM_CachePrune)->Unit(benchmark::kMillisecond);

// ---- Reuse planning ----------------------------------------------------------------

using PlanningMode = EvidenceLedger::ReuseMode;

constexpr Date planningBenchNow{800'000'000};
constexpr std::size_t planningBenchObservationCount = 2'000;
constexpr std::size_t planningBenchPartCount = 700;
constexpr std::size_t planningBenchScreensPerPart = 10;

// A week of observations, ten seconds apart, each about 900 bytes of text.
std::vector<Activity> planningBenchObservations()
{
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < planningBenchObservationCount; ++i) {
        Activity entry;
        entry.id = "obs-" + std::to_string(i);
        entry.timestamp = planningBenchNow - 7 * 86'400 + static_cast<double>(i) * 10;
        entry.lastSeen = entry.timestamp + 5;
        entry.app = "Firefox";
        entry.bundleID = "org.mozilla.firefox";
        entry.title = "Order " + std::to_string(1000 + i) + " - Shop admin";
        entry.visualEvidenceNeeded = true;
        for (int line = 0; line < 12; ++line)
            entry.text += "Order " + std::to_string(1000 + i) + " line " + std::to_string(line)
                + ": 2 x Linen shirt, shipped to Berlin, paid by card\n";
        entries.push_back(std::move(entry));
    }
    return entries;
}

AnalysisImage planningBenchFrame(const Activity& entry)
{
    std::vector<std::uint8_t> data(4'000, 0);
    data[0] = 0xFF;
    data[1] = 0xD8;
    data[2] = 0xFF;
    data[3] = static_cast<std::uint8_t>(entry.id.size());
    data[4] = static_cast<std::uint8_t>(std::hash<std::string>()(entry.id));
    return AnalysisImage("img-" + entry.id, entry.id, std::move(data), AnalysisImage::Origin::automatic,
        entry.timestamp + 1, std::nullopt, "Ambiguous visible selection", 50, true, 1);
}

// 700 parts of about 20 KB over overlapping runs of ten observations, half
// of them made the semantic way with an automatic screenshot; then a tenth
// of the observations change.
struct PlanningBenchLedger {
    fixtures::TemporaryFolder folder{"skeinwell-bench"};
    EvidenceLedger ledger{folder.path()};
    std::vector<Activity> entries = planningBenchObservations();
    std::vector<AnalysisImage> images;

    PlanningBenchLedger()
    {
        for (std::size_t p = 0; p < planningBenchPartCount; ++p) {
            const std::size_t first = (p * 3) % (planningBenchObservationCount - planningBenchScreensPerPart);
            const std::vector<Activity> batch(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(first + planningBenchScreensPerPart));
            ToolEvidenceReport facts{"Orders copied from the shop into the sheet", {}, std::nullopt};
            for (int f = 0; f < 40; ++f)
                facts.observations.push_back({"f" + std::to_string(f), "Shop admin " + std::to_string(f % 7),
                    "reference", std::string(400, 'o'), {"Order", "Customer", "Total"},
                    {batch[static_cast<std::size_t>(f) % batch.size()].id}, false, {}});
            const bool semantic = p % 2 == 0;
            std::vector<AnalysisImage> partImages;
            if (semantic)
                partImages.push_back(planningBenchFrame(batch[0]));
            ledger.save(EvidenceLedger::part(batch, partImages, "gpt-6.1-sol", facts,
                semantic ? PlanningMode::automaticAdditive : PlanningMode::strict,
                planningBenchNow - static_cast<double>(p) * 600));
        }
        for (std::size_t i = 0; i < entries.size(); i += 10)
            entries[i].text += "Changed since\n";
        for (const std::size_t i : {3, 503, 1'003, 1'503})
            images.push_back(planningBenchFrame(entries[i]));
    }
};

void BM_EvidenceExtractionPlan(benchmark::State& state)
{
    const PlanningBenchLedger fixture;
    const PlanningMode mode = state.range(0) == 0 ? PlanningMode::strict : PlanningMode::automaticAdditive;
    std::size_t parts = 0;
    for (auto _ : state) {
        const EvidenceLedger::ExtractionPlan plan
            = fixture.ledger.extractionPlan(fixture.entries, fixture.images, "gpt-6.1-sol", mode, planningBenchNow);
        parts = plan.parts.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["parts reused"] = static_cast<double>(parts);
}
BENCHMARK(BM_EvidenceExtractionPlan)->Arg(0)->Arg(1)->ArgNames({"additive"})->Unit(benchmark::kMillisecond);

// The same week with a fifth of the observations uncovered, in runs of four
// every twenty; fitting the batches to the body cap is included.
void BM_EvidencePendingBatches(benchmark::State& state)
{
    const std::vector<Activity> entries = planningBenchObservations();
    std::set<std::string> covered;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i % 20 >= 4)
            covered.insert(entries[i].id);
    const std::string model = state.range(0) == 1 ? "gpt-6.1-sol" : "gpt-6-luna";
    std::size_t batches = 0;
    for (auto _ : state) {
        const std::vector<AnalysisInput> pending
            = EvidenceLedger::pendingBatches(entries, covered, model, PlanningMode::automaticAdditive);
        batches = pending.size();
        benchmark::DoNotOptimize(pending);
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_EvidencePendingBatches)->Arg(0)->Arg(1)->ArgNames({"sol"})->Unit(benchmark::kMillisecond);

} // namespace
