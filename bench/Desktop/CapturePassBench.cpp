#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/CaptureFixtures.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

// One capture pass over the accessible form showing a 1280 × 800 page of
// 16 px text, with the real desktop, control reader and recogniser: on an
// unchanged window (grab, image key, control read; nothing is recognised
// again) and on a changed one (the memory reset before each pass, so the
// text is recognised). Each reports the word accuracy of its observation.
// The pointer nudge before each pass, which keeps the session active, is
// left out of the time.
namespace {

using namespace skeinwell;

class QuietCaptureLog final : public CaptureLog {
public:
    void write(std::string_view) override {}
};

// The form, the reader and the service, made once for the process:
// libatspi cannot start again once ended.
struct CapturePassBenchRig {
    CapturePassBenchRig()
    {
        form.send("page 16");
        for (const std::string& paragraph : fixtures::officeParagraphs()) {
            if (form.send("paragraph " + paragraph) != "ok")
                break;
            shown += (shown.empty() ? "" : "\n\n") + paragraph;
        }
        XcbDesktop desktop;
        fixtures::waitUntil([&] {
            const auto front = desktop.frontApplication();
            return front && front->processID == form.pid();
        });
        // Let the form paint its page before the first grab.
        usleep(500'000);
    }

    std::optional<CapturedObservation> capture()
    {
        fixtures::nudgePointer();
        return pass();
    }

    // A pass alone: the nudge that keeps the session active starts a
    // process of its own, which under load takes longer than the pass.
    std::optional<CapturedObservation> timedPass(benchmark::State& state)
    {
        state.PauseTiming();
        fixtures::nudgePointer();
        state.ResumeTiming();
        return pass();
    }

    std::optional<CapturedObservation> pass()
    {
        auto outcome = fixtures::startCapture(service);
        executor.runUntil(outcome);
        return outcome.get();
    }

    fixtures::AccessibleFormProcess form;
    std::string shown;
    ManualClock clock;
    ManualExecutor executor{clock};
    XcbDesktop guiDesktop;
    TesseractTextRecognizer recognizer;
    std::unique_ptr<ControlReader> reader = ControlReader::forSession(clock);
    QuietCaptureLog quietLog;
    CaptureService service{CaptureServiceParts{executor, guiDesktop, [] { return std::make_shared<XcbDesktop>(); },
        recognizer,
        [this](AccessibilitySnapshot::Request request) { return reader->checkedSnapshot(std::move(request)); },
        clock, quietLog, static_cast<std::int32_t>(getpid())}};
};

CapturePassBenchRig& capturePassRig()
{
    // Left to the end of the process, after the benchmarks.
    static auto* rig = new CapturePassBenchRig();
    return *rig;
}

void reportPassAccuracy(benchmark::State& state, const std::optional<CapturedObservation>& observed)
{
    if (!observed) {
        state.SkipWithError(("skipped: " + capturePassRig().service.diagnostics().lastSkipReason).c_str());
        return;
    }
    state.counters["wordAccuracy"] = fixtures::wordAccuracy(capturePassRig().shown, observed->activity.text);
}

void capturePassOnUnchangedWindow(benchmark::State& state)
{
    auto& rig = capturePassRig();
    rig.service.resetCache();
    std::optional<CapturedObservation> observed = rig.capture();
    for (auto _ : state)
        observed = rig.timedPass(state);
    reportPassAccuracy(state, observed);
}
BENCHMARK(capturePassOnUnchangedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void capturePassOnChangedWindow(benchmark::State& state)
{
    auto& rig = capturePassRig();
    std::optional<CapturedObservation> observed;
    for (auto _ : state) {
        rig.service.resetCache();
        observed = rig.timedPass(state);
    }
    reportPassAccuracy(state, observed);
}
BENCHMARK(capturePassOnChangedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
