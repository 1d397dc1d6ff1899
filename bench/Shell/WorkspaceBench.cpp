#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "bench/RealisticObservations.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace {

using namespace skeinwell;

// A suggestion with a ready guide of 30 steps over five tools, citing every
// tenth of 2,000 observations taken 20 s apart.
WorkflowWorkspaceInput workspaceBenchInput()
{
    WorkflowWorkspaceInput input;
    input.item = fixtures::plainSuggestion("S", "Possible enquiry tracker");
    ResearchedSetup guide = fixtures::readyGuide();
    guide.steps.clear();
    const char* tools[] = {"Gmail", "Make", "OpenAI", "Google Sheets", "Slack"};
    for (int index = 0; index < 30; ++index) {
        ResearchedSetup::Step step;
        step.app = tools[index % 5];
        step.action = "Map field " + std::to_string(index) + " into the next module";
        guide.steps.push_back(std::move(step));
    }
    input.item.researchedSetup = std::move(guide);
    SavedState::Observations entries;
    for (std::size_t index = 0; index < 2000; ++index) {
        Activity activity = benchmarks::observation(index, 1200, 800'000'000.0 + static_cast<double>(index) * 20);
        if (index % 10 == 0)
            input.item.evidenceIDs.push_back(activity.id);
        entries.emplace_back(std::move(activity));
    }
    input.entries = std::make_shared<const SavedState::Observations>(std::move(entries));
    input.accountScope = "local";
    return input;
}

// A rebuild of the workspace for the same suggestion, renamed, with the same
// key: every derived value again (the recommendation card asked for twice),
// no new measurement. An input equal to the one held derives nothing.
void BM_WorkspaceRecompute(benchmark::State& state)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    WorkflowWorkspaceInput input = workspaceBenchInput();
    WorkflowWorkspaceInput renamed = input;
    renamed.item.title = "Possible enquiry register";
    WorkflowWorkspacePresenter presenter({executor, workers}, input);
    bool flip = false;
    for (auto _ : state) {
        presenter.setInput(flip ? input : renamed);
        flip = !flip;
        benchmark::DoNotOptimize(presenter.proposedSteps().data());
    }
}
BENCHMARK(BM_WorkspaceRecompute)->Unit(benchmark::kMicrosecond);

// One manual-time measurement over 2,000 observations, from the new key to
// the value on the GUI thread.
void BM_WorkspaceMeasurement(benchmark::State& state)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    WorkflowWorkspaceInput input = workspaceBenchInput();
    WorkflowWorkspacePresenter presenter({executor, workers}, input);
    for (auto _ : state) {
        ++input.timingRevision;
        presenter.setInput(input);
        while (!presenter.measuredTimingKey() || presenter.measuredTimingKey()->revision != input.timingRevision) {
            executor.awaitPosted();
            executor.runUntilIdle();
        }
    }
}
BENCHMARK(BM_WorkspaceMeasurement)->Unit(benchmark::kMillisecond);

// The workspace view created, laid out at 900 × 700 and drawn once by the
// software renderer.
void BM_WorkspaceFirstFrame(benchmark::State& state)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    WorkflowWorkspacePresenter presenter({executor, workers}, workspaceBenchInput());
    QQmlEngine engine;
    ShellEngine::prepare(engine);
    QQmlComponent component(&engine, ShellEngine::typeSource(QStringLiteral("Workspace/WorkflowWorkspace")));
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(900, 700);
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("presenter"), QVariant::fromValue(&presenter)}})));
        view->setSize(QSizeF(900, 700));
        view->setParentItem(window.contentItem());
        window.show();
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        view.reset();
    }
}
BENCHMARK(BM_WorkspaceFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
