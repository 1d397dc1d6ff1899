#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "bench/RealisticObservations.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace {

using namespace skeinwell;

// 2,000 observations taken 20 s apart, the newest just before the fixtures'
// epoch.
void addDashboardObservations(SavedState& state)
{
    for (std::size_t i = 0; i < 2000; ++i)
        state.activities.emplace_back(
            benchmarks::observation(i, 1200, fixtures::screenshotEpoch.seconds - static_cast<double>(2000 - i) * 20));
}

// A model on the fakes holding 2,000 observations, 4 attached screenshots
// and 10 suggestions.
void fillDashboardModel(AppModel& model)
{
    SavedState state = model.state();
    addDashboardObservations(state);
    AnalysisResult result;
    for (int i = 0; i < 10; ++i)
        result.opportunities.push_back(fixtures::plainSuggestion("S" + std::to_string(i), "Suggestion " + std::to_string(i)));
    state.result = std::move(result);
    model.setState(std::move(state));
    std::vector<AnalysisImage> attached;
    for (int i = 0; i < 4; ++i)
        attached.push_back(fixtures::attachedImage("attached-" + std::to_string(i), "observation-" + std::to_string(i),
            fixtures::jpegBytes(static_cast<std::uint32_t>(i), 40'000)));
    model.setScreenshots(std::move(attached));
}

// From a model that holds its data to the dashboard's first drawn frame:
// the window's QML loaded, laid out at 1180 × 760 and drawn by the software
// renderer, as the delegate does at launch.
void BM_DashboardFirstFrame(benchmark::State& state)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    fillDashboardModel(shell.model());
    const AppModel::Platform platform = shell.platform.platform();
    for (auto _ : state) {
        DashboardState dashboard(shell.model(), DashboardModelAccess::ofModel());
        SidebarPresenter sidebar(shell.model(), DashboardModelAccess::ofModel(),
            SidebarPresenter::Environment{platform.main, platform.clock, "en_US", "UTC"});
        QQmlApplicationEngine engine;
        ShellEngine::prepare(engine);
        engine.setInitialProperties({
            {QStringLiteral("model"), QVariant::fromValue<QObject*>(&shell.model())},
            {QStringLiteral("dashboard"), QVariant::fromValue<QObject*>(&dashboard)},
            {QStringLiteral("sidebar"), QVariant::fromValue<QObject*>(&sidebar)},
            {QStringLiteral("shell"), QVariant::fromValue<QObject*>(shell.delegate.get())},
        });
        engine.load(ShellEngine::mainWindowSource());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        window->show();
        const QImage frame = window->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        window->hide();
    }
}
BENCHMARK(BM_DashboardFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The full history's dashboard: 2,000 observations and 80 published
// suggestions, each citing ten of them; with `savedEstimates`, each carries
// a saved manual-time estimate, so the workspace measures nothing.
void fillFullDashboardModel(AppModel& model, bool savedEstimates)
{
    SavedState state = model.state();
    addDashboardObservations(state);
    AnalysisResult result;
    for (std::size_t i = 0; i < 80; ++i) {
        std::vector<std::string> cited;
        for (std::size_t j = 0; j < 10; ++j)
            cited.push_back(state.activities[(i * 25 + j * 2) % 2000].id());
        Opportunity suggestion
            = fixtures::checkedSuggestion("S" + std::to_string(i), "Suggestion " + std::to_string(i), cited);
        if (savedEstimates)
            suggestion.manualTiming = WorkflowManualTiming{
                .version = WorkflowManualTiming::currentVersion, .seconds = 600, .evidenceIDs = std::move(cited)};
        result.opportunities.push_back(std::move(suggestion));
    }
    state.result = std::move(result);
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    model.setState(std::move(state));
}

double dashboardThreadCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One capture of an unchanged window, merged into the newest observation,
// through the whole shell on the full history with the dashboard laid out
// at 1180 × 760: recording, publishing the state, and everything the views
// do about it until the event loop is idle. Only the GUI thread's CPU time
// counts; the capture and storage threads are waited for outside the
// measure. The estimates' refresh, due every 30 s, is left to the first
// capture, before the measure. savedEstimates:1 is the usual case once a
// review's suggestions have estimates: nothing the workspace shows reads
// the observations.
void BM_DashboardMergedCapture(benchmark::State& state)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    AppModel& model = shell.model();
    fillFullDashboardModel(model, state.range(0) == 1);
    fixtures::AppModelPlatform& platform = shell.platform;
    platform.desktop.setSecondsSinceLastInput(0);
    platform.startWatching(model);
    double guiCPUSeconds = 0;
    const auto capture = [&] {
        while (!model.hasCaptureTask()) {
            if (!model.isWatching())
                return false;
            const double begin = dashboardThreadCPUSeconds();
            platform.executor.advance(0.05);
            shell.settle();
            guiCPUSeconds += dashboardThreadCPUSeconds() - begin;
        }
        while (model.hasCaptureTask()) {
            platform.executor.awaitPosted();
            const double begin = dashboardThreadCPUSeconds();
            platform.executor.runUntilIdle();
            shell.settle();
            guiCPUSeconds += dashboardThreadCPUSeconds() - begin;
        }
        return true;
    };
    if (!capture()) {
        state.SkipWithError(model.error().value_or("observation stopped").c_str());
        return;
    }
    platform.executor.runUntilIdle();
    shell.settle();
    const std::size_t observations = model.state().activities.size();
    for (auto _ : state) {
        guiCPUSeconds = 0;
        if (!capture()) {
            state.SkipWithError(model.error().value_or("observation stopped").c_str());
            return;
        }
        state.SetIterationTime(guiCPUSeconds);
    }
    state.counters["merged"] = model.state().activities.size() == observations ? 1 : 0;
    model.pause();
}
BENCHMARK(BM_DashboardMergedCapture)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("savedEstimates")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No display needed: the offscreen platform and the software renderer.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    fixtures::startShellApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
