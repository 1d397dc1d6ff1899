#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/Workspace/SetupDetailsPresenter.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "bench/BusinessMemoryBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace {

using namespace skeinwell;

constexpr const char* guideBenchModel = "gpt-5";

// A guide of `modules` modules on Make, two steps each but the first.
ResearchedSetup guideBenchReadyGuide(int modules, int steps)
{
    static const char* apps[] = {"Tally", "Mailchimp", "Google Sheets", "Slack", "Airtable", "Notion"};
    ResearchedSetup guide = fixtures::readyGuide();
    guide.steps.clear();
    for (int i = 0; i < steps; ++i) {
        ResearchedSetup::Step step;
        const int module = i * modules / steps;
        step.app = apps[module % 6];
        step.action = "Update the record with the values of the answer";
        step.heading = "Set field " + std::to_string(i + 1);
        step.lines = {"Open the module.", "Map the field from the previous module.", "Save."};
        step.inputs = {"Email", "Tag"};
        step.outputs = {"Record ID"};
        step.sourceURLs = {"https://apps.make.com/app-" + std::to_string(module)};
        step.moduleInstance = "m" + std::to_string(module);
        step.target = ResearchedSetup::Target{"module", ""};
        guide.steps.push_back(std::move(step));
    }
    guide.test = {"Submit one record.", "Check the last module."};
    guide.runPlan = ResearchedSetup::RunPlan{"event", "Runs on every new record.", {"Save.", "Switch it on."}, {}};
    guide.model = guideBenchModel;
    return guide;
}

// The choice of the guide with a pending question that must be checked for
// freshness against a version-4 requirements snapshot on every rebuild.
void BM_GuideViewQuestionRecompute(benchmark::State& state)
{
    const BusinessMemory memory = benchdata::benchMemory();
    Opportunity candidate = benchdata::largeSuggestion();
    ResearchedSetup question = fixtures::readyGuide();
    question.question = "Which audience holds your members?";
    question.requirements = buildWorkflowRequirements(candidate, memory.notes, "scope", &memory);
    if (question.requirements->snapshotVersion != 4) {
        state.SkipWithError("the snapshot is not of version 4");
        return;
    }
    question.requirementsHash = fingerprint(*question.requirements);
    question.fingerprint = SetupResearch::fingerprint(*question.requirements, guideBenchModel);
    question.model = guideBenchModel;
    question.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
    candidate.researchedSetup = question;
    Opportunity item = candidate;
    item.researchedSetup = guideBenchReadyGuide(6, 12);

    ResearchedSetupPresenter view;
    for (auto _ : state) {
        view.setInputs({{memory.notes, memory, guideBenchModel, "scope", candidate}, item});
        if (view.area() != ResearchedSetupPresenter::Area::question)
            state.SkipWithError("the question is not current");
    }
}
BENCHMARK(BM_GuideViewQuestionRecompute)->Unit(benchmark::kMillisecond);

// A rebuild with a ready guide of 30 steps: its sections, nodes and map.
void BM_GuideViewReadyRecompute(benchmark::State& state)
{
    Opportunity item = benchdata::largeSuggestion();
    item.researchedSetup = guideBenchReadyGuide(12, 30);
    ResearchedSetupPresenter view;
    for (auto _ : state) {
        view.setInputs({{"", std::nullopt, guideBenchModel, "scope", std::nullopt}, item});
        benchmark::DoNotOptimize(view.mapNodes());
    }
}
BENCHMARK(BM_GuideViewReadyRecompute)->Unit(benchmark::kMicrosecond);

// The first drawn frame of `body` at 1180 × 760 with `initial` properties.
void guideBenchFrames(benchmark::State& state, const char* body, const QVariantMap& initial)
{
    QQmlEngine engine;
    ShellEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Skeinwell\nRectangle {\ncolor: Theme.workspaceSurface\n"
                                 "width: 1140\nheight: 760\n")
            + body + "\n}",
        QUrl(QStringLiteral("qrc:/guide-bench/View.qml")));
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(1180, 760);
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        if (!root) {
            state.SkipWithError(component.errorString().toStdString().c_str());
            return;
        }
        root->setParentItem(window.contentItem());
        window.show();
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// A ready guide of twelve modules, from its view's creation to its first frame.
void BM_GuideViewFirstFrame(benchmark::State& state)
{
    ResearchedSetupPresenter view;
    Opportunity item = fixtures::plainSuggestion("w", "Enquiries to the tracker");
    item.researchedSetup = guideBenchReadyGuide(12, 30);
    view.setInputs({{"", std::nullopt, guideBenchModel, "scope", std::nullopt}, item});
    guideBenchFrames(state,
        "required property ResearchedSetupPresenter presenter\n"
        "ResearchedSetupView { x: 20; y: 20; width: 1100; guide: presenter }",
        {{"presenter", QVariant::fromValue<QObject*>(&view)}});
}
BENCHMARK(BM_GuideViewFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The evidence of a workflow with every section open and 40 supporting
// observations of 3,500 characters.
void BM_SetupMoreInfoFirstFrame(benchmark::State& state)
{
    Opportunity item = benchdata::largeSuggestion();
    item.hypothesis = fixtures::hypothesis("Weekly copying", "Saves an hour a week");
    item.hypothesis->assumptions = {"The sheet keeps its columns."};
    item.hypothesis->feasibilityChecks = {"The CRM accepts updates."};
    std::vector<Activity> observations;
    for (int i = 0; i < 40; ++i) {
        Activity activity;
        activity.id = "observation-" + std::to_string(i);
        activity.timestamp = Date{800'000'000.0 + i * 60};
        activity.app = "Google Sheets";
        activity.title = "Orders " + std::to_string(i);
        activity.text = std::string(3500, 'x');
        for (std::size_t at = 60; at < activity.text.size(); at += 61)
            activity.text[at] = ' ';
        item.evidenceIDs.push_back(activity.id);
        observations.push_back(std::move(activity));
    }
    SetupDetailsPresenter details;
    SetupDetailsPresenter::Inputs inputs;
    inputs.item = std::move(item);
    inputs.entries = std::make_shared<const std::vector<SharedActivity>>(sharedActivities(std::move(observations)));
    inputs.hasTime = true;
    details.setInputs(std::move(inputs));
    for (const char* path : {"observed", "observed/apps", "notes", "notes/confirm", "notes/checks", "notes/fields",
             "notes/earlier", "evidence", "time", "technical"})
        details.setOpen(QString::fromUtf8(path), true);
    guideBenchFrames(state,
        "required property SetupDetailsPresenter details\n"
        "SetupMoreInfo { x: 20; y: 20; width: 1100; store: details }",
        {{"details", QVariant::fromValue<QObject*>(&details)}});
}
BENCHMARK(BM_SetupMoreInfoFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
