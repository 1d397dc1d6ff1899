#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"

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
        list.push_back(reviewBenchObservation(i, reviewBenchStart + static_cast<double>(i) * 20,
            i >= reviewBenchPending - 2));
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
        benchmark::DoNotOptimize(skeinwell::BackgroundAnalysisPolicy::closedEntries(pending, permitted, reviewBenchNow()));
}
BENCHMARK(BM_ClosedEntriesOverFullPendingList)->Unit(benchmark::kMillisecond);

// With no review in the last hour the recent run is cut first; after a
// recent review the whole backlog is walked before the last hour's window.
void BM_FirstAnalyzableWindowOfBacklog(benchmark::State& state)
{
    const std::vector<Activity> pending = reviewBenchBacklog();
    const bool reviewedRecently = state.range(0) != 0;
    const std::optional<Date> lastReviewed
        = reviewedRecently ? std::optional(reviewBenchNow() - 600) : std::optional<Date>();
    for (auto _ : state) {
        const auto window = skeinwell::AutomaticReviewWindow::firstAnalyzableWindow(pending, {},
            skeinwell::AutomaticReviewWindow::maximumBytes, skeinwell::AutomaticReviewWindow::maximumNewObservations,
            reviewBenchNow(), lastReviewed);
        if (!window)
            state.SkipWithError("no window");
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_FirstAnalyzableWindowOfBacklog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
