#include <benchmark/benchmark.h>

#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "SkeinwellCore/Review/WorkflowReviewValidation.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"

// The scheduler asks these every minute on the GUI thread over a full
// pending list: 32,000 observations of ordinary size.
namespace {

using skeinwell::Activity;
using skeinwell::Date;

constexpr std::size_t reviewBenchPending = 32'000;
constexpr double reviewBenchStart = 800'000'000;

std::string reviewBenchText(std::size_t seed)
{
    std::string text = "Ticket " + std::to_string(seed) + "\n";
    while (text.size() < 1500)
        text += "Customer M\xC3\xBCller GmbH asks about invoice 2024-" + std::to_string(seed % 997)
            + ", status: open, owner Jana, due Tuesday\n";
    return text;
}

// A work observation in a help desk, or a chat assistant's page as context,
// each with two controls.
Activity reviewBenchObservation(std::size_t index, double timestamp, bool work)
{
    Activity activity;
    activity.id = skeinwell::Text::lowercased("3F2504E0-4F89-11D3-9A0C-" + std::to_string(100'000'000'000 + index));
    activity.timestamp = Date{timestamp};
    activity.lastSeen = Date{timestamp + 12};
    activity.app = work ? "Firefox" : "ChatGPT";
    activity.bundleID = work ? "firefox" : "com.openai.chat";
    activity.title = work ? "Ticket " + std::to_string(index) + " \xE2\x80\x93 Help desk" : "Draft a reply";
    activity.text = reviewBenchText(index);
    activity.samples = 2;
    activity.visualDigest = std::string(64, 'a');
    activity.controls = std::vector<skeinwell::ObservationControl>{
        {"popup", "Status", "Open", true, true, Date{timestamp}},
        {"textField", "Customer", {}, {}, true, Date{timestamp}},
    };
    return activity;
}

// 32,000 observations 20 s apart. Only the last hour holds work; everything
// before it is context, so no window of the backlog is worth a review.
std::vector<Activity> reviewBenchBacklog()
{
    std::vector<Activity> list;
    list.reserve(reviewBenchPending);
    for (std::size_t i = 0; i < reviewBenchPending; ++i)
        list.push_back(
            reviewBenchObservation(i, reviewBenchStart + static_cast<double>(i) * 20, i >= reviewBenchPending - 2));
    return list;
}

Date reviewBenchNow() { return Date{reviewBenchStart + static_cast<double>(reviewBenchPending) * 20 + 60}; }

// Half the list reviewed as it is, the other half seen again since, so a
// check costs one encoding and digest, and for half of them a fingerprint.
void BM_CheckpointIsReviewedOverFullPendingList(benchmark::State& state)
{
    std::vector<Activity> pending = reviewBenchBacklog();
    skeinwell::BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(pending);
    for (std::size_t i = 0; i < pending.size(); i += 2)
        pending[i].lastSeen = pending[i].lastSeen + 30;
    for (auto _ : state) {
        std::size_t reviewed = 0;
        for (const Activity& entry : pending)
            reviewed += checkpoint.isReviewed(entry) ? 1 : 0;
        benchmark::DoNotOptimize(reviewed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pending.size()));
}
BENCHMARK(BM_CheckpointIsReviewedOverFullPendingList)->Unit(benchmark::kMillisecond);

void BM_CheckpointIsDeferredOverFullPendingList(benchmark::State& state)
{
    const std::vector<Activity> pending = reviewBenchBacklog();
    skeinwell::BackgroundReviewCheckpoint checkpoint;
    checkpoint.markDeferred(pending, "gpt-6.1-sol", "personal-openai", 10);
    for (auto _ : state) {
        std::size_t deferred = 0;
        for (const Activity& entry : pending)
            deferred += checkpoint.isDeferred(entry, "gpt-6.1-sol", "personal-openai", 10) ? 1 : 0;
        benchmark::DoNotOptimize(deferred);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pending.size()));
}
BENCHMARK(BM_CheckpointIsDeferredOverFullPendingList)->Unit(benchmark::kMillisecond);

void BM_ClosedEntriesOverFullPendingList(benchmark::State& state)
{
    const std::vector<Activity> pending = reviewBenchBacklog();
    std::unordered_set<std::string> permitted;
    for (const Activity& entry : pending)
        permitted.insert(entry.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            skeinwell::BackgroundAnalysisPolicy::closedEntries(pending, permitted, reviewBenchNow()));
}
BENCHMARK(BM_ClosedEntriesOverFullPendingList)->Unit(benchmark::kMillisecond);

// With no review in the last hour the recent run is cut first; after a
// recent review the whole backlog is walked before the last hour's window.
// With context, the backlog is its own context, as the scheduler passes it.
void BM_FirstAnalyzableWindowOfBacklog(benchmark::State& state)
{
    const std::vector<Activity> pending = reviewBenchBacklog();
    const bool reviewedRecently = state.range(0) != 0;
    const std::span<const Activity> context = state.range(1) != 0 ? std::span(pending) : std::span<const Activity>();
    const std::optional<Date> lastReviewed
        = reviewedRecently ? std::optional(reviewBenchNow() - 600) : std::optional<Date>();
    for (auto _ : state) {
        const auto window = skeinwell::AutomaticReviewWindow::firstAnalyzableWindow(pending, context,
            skeinwell::AutomaticReviewWindow::maximumBytes, skeinwell::AutomaticReviewWindow::maximumNewObservations,
            reviewBenchNow(), lastReviewed);
        if (!window)
            state.SkipWithError("no window");
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_FirstAnalyzableWindowOfBacklog)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"reviewedRecently", "withContext"})
    ->Unit(benchmark::kMillisecond);

// A full window batch: 60 new observations behind 8 context ones, two
// automatic frames.
void BM_ValidateWindowBatch(benchmark::State& state)
{
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < 68; ++i) {
        Activity entry = reviewBenchObservation(i, reviewBenchStart + static_cast<double>(i) * 20, true);
        entry.text.resize(400); // 68 lines within 48,000 bytes
        entry.controls.reset();
        entries.push_back(entry);
    }
    std::vector<skeinwell::AnalysisImage> images;
    for (std::size_t i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> jpeg(60'000, static_cast<std::uint8_t>(i));
        jpeg[0] = 0xFF;
        jpeg[1] = 0xD8;
        jpeg[2] = 0xFF;
        images.emplace_back("frame-" + std::to_string(i), entries[10 + i].id, std::move(jpeg),
            skeinwell::AnalysisImage::Origin::automatic, entries[10 + i].timestamp, std::nullopt,
            "Ambiguous visible selection", 50, true, 1);
    }
    skeinwell::BackgroundReviewBatch batch(
        "gpt-6.1-sol", "personal-openai", reviewBenchNow(), entries, std::move(images), "Answer invoice questions");
    batch.windowVersion = 1;
    batch.newObservationIDs.emplace();
    for (std::size_t i = 8; i < entries.size(); ++i)
        batch.newObservationIDs->push_back(entries[i].id);
    batch.validate(); // fails the run at once if the fixture is not a sound batch
    for (auto _ : state)
        batch.validate();
}
BENCHMARK(BM_ValidateWindowBatch)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

using skeinwell::Activity;
using skeinwell::Date;

// A work screen of one of four tools, `characters` long; the visible field
// "Level: L<n>" lets mappings and results find their values.
Activity reviewedScreen(std::size_t index, std::size_t characters)
{
    static const char* tools[] = {"org.example.Forms", "org.example.Lists", "org.example.Crm", "org.example.Desk"};
    std::string text = "Record " + std::to_string(index) + "\nLevel: L" + std::to_string(index % 40) + "\n";
    while (text.size() < characters + 64)
        text += "Customer M\xC3\xBCller GmbH, Stage: Proposal, Amount 4,200.00 EUR, Owner Jana, next step Tuesday\n";
    Activity activity;
    activity.id = "obs-" + std::to_string(index);
    activity.timestamp = Date{800'000'000.0 + static_cast<double>(index) * 20};
    activity.lastSeen = activity.timestamp + 12;
    activity.samples = 3;
    activity.app = "Browser";
    activity.bundleID = tools[index % 4];
    activity.title = "Records";
    activity.text = skeinwell::Text::graphemePrefix(text, characters);
    return activity;
}

std::vector<Activity> reviewedScreens(std::size_t count, std::size_t characters)
{
    std::vector<Activity> screens;
    for (std::size_t i = 0; i < count; ++i)
        screens.push_back(reviewedScreen(i, characters));
    return screens;
}

// Task memory refreshes every remembered suggestion against the kept history.
void BM_UpdatingEstimatesOf60SuggestionsOver2000Observations(benchmark::State& state)
{
    const std::vector<Activity> entries = reviewedScreens(2000, 800);
    skeinwell::AnalysisResult result;
    for (std::size_t s = 0; s < 60; ++s) {
        skeinwell::Opportunity opportunity;
        opportunity.id = "s" + std::to_string(s);
        for (std::size_t k = 0; k < 8; ++k)
            opportunity.evidenceIDs.push_back("obs-" + std::to_string((s * 31 + k * 4) % 2000));
        result.opportunities.push_back(opportunity);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::WorkflowTiming::updatingEstimates(result, entries));
}
BENCHMARK(BM_UpdatingEstimatesOf60SuggestionsOver2000Observations)->Unit(benchmark::kMillisecond);

skeinwell::ToolRole benchRole(std::size_t index, const char* role, std::size_t tool)
{
    static const char* names[] = {"Forms", "Lists", "Crm", "Desk"};
    skeinwell::ToolRole fragment;
    fragment.id = "r" + std::to_string(index);
    fragment.tool = names[tool];
    fragment.role = role;
    fragment.observation = "Records with a visible level";
    for (std::size_t k = 0; k < 12; ++k)
        fragment.evidenceIDs.push_back("obs-" + std::to_string(tool + 4 * ((index * 12 + k) % 100)));
    return fragment;
}

// The staged review validates every pass: 12 groups, each with 10 tool roles,
// 8 relationships and 12 results of 4 source inputs.
void BM_ValidateGroupingAnswerOver400Observations(benchmark::State& state)
{
    const std::vector<Activity> entries = reviewedScreens(400, 3500);
    skeinwell::WorkflowReview answer;
    answer.summary = "Twelve jobs.";
    std::set<std::string> fragments;
    for (std::size_t g = 0; g < 12; ++g) {
        skeinwell::WorkflowGroup group;
        group.candidateIDs = {"c" + std::to_string(g)};
        fragments.insert(group.candidateIDs[0]);
        group.task = "Task";
        group.outcome = "Outcome";
        group.groupingReason = "Reason";
        group.distinctFromOtherGroups = "Distinct";
        group.evidenceIDs = {"obs-0", "obs-1"};
        std::vector<skeinwell::ToolRole> roles;
        for (std::size_t r = 0; r < 10; ++r)
            roles.push_back(benchRole(g * 10 + r, r % 2 ? "destination" : "reference", r % 2 ? 1 : 0));
        group.toolRoles = roles;
        const std::string source = roles[0].evidenceIDs[0];
        const std::string destination = roles[1].evidenceIDs[0];
        for (std::size_t m = 0; m < 8; ++m)
            group.fieldRelationships.push_back({"level", "L0", {source}, "Tags", "L1", {destination}, "Copy"});
        std::vector<skeinwell::WorkflowResult> results;
        for (std::size_t k = 0; k < 12; ++k) {
            skeinwell::WorkflowResult result{"tag", "Lists", "Tags", "L1", "Tag the record", {destination}, {}};
            result.sourceInputs = std::vector<skeinwell::WorkflowResult::Input>(4, {"Forms", "Level", {source}});
            results.push_back(result);
        }
        group.requiredResults = results;
        answer.groups.push_back(group);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::validated(answer, {}, fragments, entries));
}
BENCHMARK(BM_ValidateGroupingAnswerOver400Observations)->Unit(benchmark::kMillisecond);

} // namespace
