#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QQuickWindow>

#include "Skeinwell/Panels/ActivityListModel.hpp"
#include "Skeinwell/Panels/AnalysisReviewPresenter.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "bench/RealisticObservations.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace {

using namespace skeinwell;

// 01:00 UTC on the day of the fixtures' epoch: 2,000 observations 20 s
// apart stay inside that day.
constexpr double activityBenchDayStart = 800'000'000.0 - 22'400 + 3'600;

std::vector<std::uint8_t> activityBenchJPEG(int seed)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return {bytes.begin(), bytes.end()};
}

std::vector<SharedActivity> activityBenchHistory(std::size_t first, std::size_t count)
{
    std::vector<SharedActivity> history;
    history.reserve(count);
    for (std::size_t i = first; i < first + count; ++i)
        history.emplace_back(benchmarks::observation(i, 1200, activityBenchDayStart + static_cast<double>(i) * 20));
    return history;
}

// A shell whose model holds 2,000 observations and four attached
// screenshots (real 1600 × 1000 JPEGs) among the newest.
void fillActivityBenchModel(fixtures::ShellOnFakes& shell)
{
    SavedState state = shell.model().state();
    state.activities = activityBenchHistory(0, 2000);
    std::vector<AnalysisImage> attached;
    for (int i = 0; i < 4; ++i)
        attached.push_back(fixtures::attachedImage("attached-" + std::to_string(i),
            state.activities[1999 - 3 * static_cast<std::size_t>(i)].id(), activityBenchJPEG(i)));
    shell.model().setState(std::move(state));
    shell.model().setScreenshots(std::move(attached));
}

// From the closed card to the Activity panel's first frame: the card and
// the 250 newest observation cards built, laid out at 1180 × 760 and drawn
// by the software renderer. Thumbnails decode on their own threads and are
// not waited for.
void BM_ActivityPanelFirstFrame(benchmark::State& state)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    fillActivityBenchModel(shell);
    DashboardState& dashboard = *shell.delegate->dashboard();
    for (auto _ : state) {
        dashboard.openPanel(QStringLiteral("Activity"));
        const QImage frame = shell.window().grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        dashboard.closePanel();
        shell.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActivityPanelFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// One capture into a full history, applied to the cards' list model: the
// oldest listed row goes, the new one comes at the end.
void BM_ActivityListCapture(benchmark::State& state)
{
    const std::vector<SharedActivity> before = activityBenchHistory(0, 2000);
    const std::vector<SharedActivity> after = activityBenchHistory(1, 2000);
    ActivityListModel list("en_US", "UTC");
    bool moved = false;
    for (auto _ : state) {
        list.show(moved ? before : after, {}, {});
        moved = !moved;
    }
}
BENCHMARK(BM_ActivityListCapture)->Unit(benchmark::kMicrosecond);

// The same capture through the model with the panel open, to the next
// drawn frame: the saved state changes, the panel updates its rows and
// builds one card.
void BM_ActivityPanelCapture(benchmark::State& state)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    fillActivityBenchModel(shell);
    shell.delegate->dashboard()->openPanel(QStringLiteral("Activity"));
    shell.settle();
    const std::vector<SharedActivity> before = shell.model().state().activities;
    std::vector<SharedActivity> after = before;
    after.erase(after.begin());
    after.emplace_back(benchmarks::observation(2000, 1200, activityBenchDayStart + 2000.0 * 20));
    bool moved = false;
    for (auto _ : state) {
        SavedState next = shell.model().state();
        next.activities = moved ? before : after;
        moved = !moved;
        shell.model().setState(std::move(next));
        const QImage frame = shell.window().grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ActivityPanelCapture)->Unit(benchmark::kMillisecond)->Iterations(20);

// A review sheet over a day of 2,000 observations with 40 automatic frames
// (each linked to an observation that needs one) and one attached
// screenshot.
AnalysisReviewPresenter activityBenchReviewSheet()
{
    std::vector<Activity> day;
    for (const SharedActivity& entry : activityBenchHistory(0, 2000))
        day.push_back(*entry);
    std::vector<AnalysisImage> images{fixtures::attachedImage("attached-0", day[1990].id)};
    for (std::size_t i = 0; i < 40; ++i) {
        Activity& linked = day[i * 50];
        linked.visualEvidenceNeeded = true;
        images.push_back(fixtures::automaticFrame("frame-" + std::to_string(i), linked.id,
            linked.timestamp.seconds - fixtures::screenshotEpoch.seconds, 50 + static_cast<std::int64_t>(i)));
    }
    return AnalysisReviewPresenter(
        AnalysisInput(std::move(day)), std::move(images), Date{activityBenchDayStart + 2000.0 * 20}, "UTC");
}

// One typed character of the clarification, and what the sheet's view
// reads again after it.
void BM_ReviewSheetTyping(benchmark::State& state)
{
    AnalysisReviewPresenter sheet = activityBenchReviewSheet();
    std::string clarification;
    for (auto _ : state) {
        clarification += 'a';
        sheet.setClarification(clarification);
        benchmark::DoNotOptimize(sheet.plan().clarification.size());
        benchmark::DoNotOptimize(sheet.countLine());
        benchmark::DoNotOptimize(sheet.offered().size());
        benchmark::DoNotOptimize(sheet.canSend());
    }
    state.counters["observations"] = static_cast<double>(sheet.plan().entries().size());
    state.counters["offered"] = static_cast<double>(sheet.offered().size());
}
BENCHMARK(BM_ReviewSheetTyping)->Unit(benchmark::kMicrosecond);

// A changed start of the range: the plan is assembled again from the lines
// written when the sheet opened and cut into batches, with its text and the
// offered screenshots.
void BM_ReviewSheetRangeChange(benchmark::State& state)
{
    AnalysisReviewPresenter sheet = activityBenchReviewSheet();
    const Date start = sheet.start();
    bool moved = false;
    for (auto _ : state) {
        sheet.setStart(moved ? start : start + 20);
        moved = !moved;
        benchmark::DoNotOptimize(sheet.plan().text().size());
        benchmark::DoNotOptimize(sheet.countLine());
        benchmark::DoNotOptimize(sheet.offered().size());
    }
    state.counters["offered"] = static_cast<double>(sheet.offered().size());
}
BENCHMARK(BM_ReviewSheetRangeChange)->Unit(benchmark::kMillisecond);

} // namespace
