#include <benchmark/benchmark.h>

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

// A model on the fakes holding 2,000 observations, 4 attached screenshots
// and 10 suggestions.
void fillDashboardModel(AppModel& model)
{
    SavedState state = model.state();
    for (std::size_t i = 0; i < 2000; ++i)
        state.activities.emplace_back(
            benchmarks::observation(i, 1200, fixtures::screenshotEpoch.seconds - static_cast<double>(2000 - i) * 20));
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
