#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/ScenePass.hpp"
#include "tests/Support/SceneWindowProcess.hpp"
#include "tests/Support/XcbTestDisplay.hpp"
#include "bench/Desktop/TesseractCommand.hpp"

// Recognition accuracy on windows of known text (tests/Support/
// RecognitionScenes: forms, a table, code, chat, dashboards, light and dark,
// 9 pt text, a 1900-wide window (the widest a framed window gets on the
// session's 1920-wide screen), a dark sidebar beside a light page), shown by
// the scene-window program and read by the project's own capture pass, and
// on the same grabbed pixels by the `tesseract` command in its default page
// segmentation and in sparse-text mode (--psm 11), and with the Latin-script
// model in the default segmentation (-l Latin), which reads the accents of
// the other-language scenes as the pass does. Per scene: character
// error rate, the same with line breaks kept, the share of rows read whole
// as one line, the share of numbers (amounts, dates, ids) read exactly, word
// recall, and CPU time (user + system, this process for
// the pass, the child for each command; the least of a few runs) with the
// ratios. Then the CPU time
// of a pass over an unchanged window, by width, and over a window whose
// caret blinks. CPU time, not wall time: the machine is shared.
//
// A window is read in the language its text was last found in, once that
// was not English: each run reads the scene first as a window not read
// before, whose figures are given apart (their names end in "First"), then
// again as the app does while its window changes. Both are the least of the
// runs, as the commands' are.
namespace {

using namespace skeinwell;
using bench::CommandResult;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The scene window, the capture thread's desktop and the recogniser, made
// once for the process (loading the engine is paid once, as in the app).
struct SceneRig {
    SceneRig()
    {
        fixtures::ensureRenderingApplication();
        // Loading the models is paid once, as in the app: English first,
        // the Latin-script model with the first page it is needed for.
        recognizer.recognize(*RasterImage::make(1, 1), {});
        const auto german = fixtures::renderLinesAt(
            {"Müller & Söhne GmbH", "Königstraße 12, 70173 Stuttgart", "Blumenerde für Kübelpflanzen"}, {30, 80, 130}, 700, 220);
        recognizer.recognize(german.image, {});
    }

    bool show(const fixtures::RecognitionScene& scene, bool caret = false)
    {
        return window.show(desktop, scene, caret);
    }

    CapturePassOutcome pass(CaptureMemory& memory)
    {
        return fixtures::passWithoutControls(desktop, recognizer, clock, memory);
    }

    fixtures::SceneWindowProcess window;
    XcbDesktop desktop;
    ManualClock clock;
    TesseractTextRecognizer recognizer;
};

SceneRig& sceneRig()
{
    // Left to the end of the process, after the benchmarks.
    static auto* rig = new SceneRig();
    return *rig;
}

// The accuracy figures of one reading, their names ending in `suffix`.
void reportAccuracy(benchmark::State& state, const std::string& suffix, const std::string& truth, const std::string& text)
{
    state.counters["cer" + suffix] = fixtures::characterErrorRate(truth, text);
    state.counters["lineCer" + suffix] = fixtures::lineAwareErrorRate(truth, text);
    state.counters["rows" + suffix] = fixtures::rowsFoundWhole(truth, text);
    state.counters["numbers" + suffix] = fixtures::numberAccuracy(truth, text);
    state.counters["recall" + suffix] = fixtures::wordAccuracy(truth, text);
}

void reportCommand(benchmark::State& state, const std::string& name, const std::string& truth,
    const CommandResult& command, double passCpu)
{
    reportAccuracy(state, "_" + name, truth, command.text);
    state.counters["cpuMs_" + name] = command.cpuSeconds * 1000;
    state.counters["cpuRatio_" + name] = command.cpuSeconds > 0 ? passCpu / command.cpuSeconds : 0;
}

// CPU time on this shared machine swings by half from one run to the next
// (other engineers' builds share the cores and caches), and only ever
// upwards: each figure is the least of a few runs, and the pass and both
// commands take turns within each run, so a busy spell weighs on all three
// alike. RECOGNITION_BENCH_CPU_RUNS asks for more runs than the default.
int cpuRuns()
{
    const char* asked = std::getenv("RECOGNITION_BENCH_CPU_RUNS");
    const int runs = asked ? std::atoi(asked) : 0;
    return runs > 0 ? runs : 3;
}

// Keeps the result with the least CPU time.
void keepLeastCpu(std::optional<CommandResult>& least, CommandResult result)
{
    if (!least || result.cpuSeconds < least->cpuSeconds)
        least = std::move(result);
}

// What one pass over the scene read, and its CPU time.
struct ReadPass {
    double cpuSeconds = 0;
    std::string text;
};

// One pass with `memory`; none, the benchmark marked as failed, when the
// pass read nothing.
std::optional<ReadPass> readOnce(SceneRig& rig, CaptureMemory& memory, benchmark::State& state)
{
    const double before = processCpuSeconds();
    auto result = rig.pass(memory);
    const double cpu = processCpuSeconds() - before;
    if (!result.observation) {
        state.SkipWithError(result.skipReason ? result.skipReason->c_str() : "the pass failed");
        return std::nullopt;
    }
    return ReadPass{cpu, std::move(result.observation->activity.text)};
}

// Keeps the pass with the least CPU time; false when `pass` failed.
bool keepLeastCpu(std::optional<ReadPass>& least, std::optional<ReadPass> pass)
{
    if (!pass)
        return false;
    if (!least || pass->cpuSeconds < least->cpuSeconds)
        least = std::move(pass);
    return true;
}

// One recognised pass per scene beside both commands on the same pixels.
void sceneAccuracy(benchmark::State& state, const std::string& name)
{
    auto& rig = sceneRig();
    const auto& scene = fixtures::recognitionScene(name);
    const std::string truth = fixtures::sceneTruth(scene);
    if (!rig.show(scene)) {
        state.SkipWithError("the scene window never showed the scene");
        return;
    }
    const auto grabbed = rig.window.grabFront(rig.desktop);
    if (!grabbed) {
        state.SkipWithError("the scene window could not be grabbed");
        return;
    }
    // As a user would run it: its own defaults but the page segmentation.
    const auto input = bench::writePpm(*grabbed, "scene-bench");
    for (auto _ : state) {
        std::optional<ReadPass> first, steady;
        std::optional<CommandResult> standard, sparse, accented;
        for (int run = 0; run < cpuRuns(); ++run) {
            // Each run reads the window once as a window not read before,
            // then again in the language that first reading found.
            CaptureMemory memory;
            if (!keepLeastCpu(first, readOnce(rig, memory, state)))
                break;
            CaptureMemory again;
            again.unusualLanguageWindows = memory.unusualLanguageWindows;
            if (!keepLeastCpu(steady, readOnce(rig, again, state)))
                break;
            auto psm3 = bench::runTesseract(input, {"--psm", "3"});
            auto psm11 = bench::runTesseract(input, {"--psm", "11"});
            auto latin = bench::runTesseract(input, {"-l", "Latin", "--psm", "3"});
            if (!psm3.ok || !psm11.ok || !latin.ok) {
                state.SkipWithError("the tesseract command failed");
                break;
            }
            keepLeastCpu(standard, std::move(psm3));
            keepLeastCpu(sparse, std::move(psm11));
            keepLeastCpu(accented, std::move(latin));
        }
        if (state.error_occurred())
            break;
        const double passCpu = steady->cpuSeconds;
        state.SetIterationTime(passCpu);
        reportAccuracy(state, "", truth, steady->text);
        state.counters["cpuMs"] = passCpu * 1000;
        reportAccuracy(state, "First", truth, first->text);
        state.counters["cpuMsFirst"] = first->cpuSeconds * 1000;
        state.counters["cpuRatioFirst_psm3"] = first->cpuSeconds / standard->cpuSeconds;
        reportCommand(state, "psm3", truth, *standard, passCpu);
        reportCommand(state, "psm11", truth, *sparse, passCpu);
        reportCommand(state, "psm3_latin", truth, *accented, passCpu);
    }
    std::filesystem::remove(input);
}

// Passes over an unchanged window once its text was read: grab, compare,
// and the reuse of the last observation. With `blink`, the focused field's
// caret appears and vanishes between passes, which must not count as a
// change of the text.
void unchangedWindow(benchmark::State& state, const std::string& name, bool blink)
{
    auto& rig = sceneRig();
    const auto& scene = fixtures::recognitionScene(name);
    if (!rig.show(scene)) {
        state.SkipWithError("the scene window never showed the scene");
        return;
    }
    CaptureMemory memory;
    rig.pass(memory);
    int recognitions = 0;
    int passes = 0;
    bool caret = false;
    double cpu = 0;
    for (auto _ : state) {
        if (blink) {
            caret = !caret;
            rig.show(scene, caret);
        }
        const auto key = memory.previousPixels;
        const double before = processCpuSeconds();
        const auto outcome = rig.pass(memory);
        const double passCpu = processCpuSeconds() - before;
        state.SetIterationTime(passCpu);
        cpu += passCpu;
        ++passes;
        if (memory.previousPixels != key)
            ++recognitions;
        if (!outcome.observation) {
            state.SkipWithError(outcome.skipReason ? outcome.skipReason->c_str() : "the pass failed");
            return;
        }
    }
    state.counters["width"] = scene.width;
    state.counters["cpuMsPerPass"] = passes ? cpu * 1000 / passes : 0;
    state.counters["recognitions"] = recognitions;
}

int registerRecognitionBenchmarks()
{
    for (const auto& name : fixtures::recognitionSceneNames()) {
        benchmark::RegisterBenchmark(("sceneAccuracy/" + name).c_str(), sceneAccuracy, name)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string name : {"form-light", "table-light", "wide-1900"}) {
        benchmark::RegisterBenchmark(("unchangedWindow/" + name).c_str(), unchangedWindow, name, false)
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("unchangedWindow/form-dark-blinking-caret", unchangedWindow, "form-dark", true)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerRecognitionBenchmarks();

} // namespace
