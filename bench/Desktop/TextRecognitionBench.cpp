#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"
#include "SkeinwellRuntime/Recognition/FieldBorders.hpp"
#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "bench/Desktop/TesseractCommand.hpp"
#include "bench/ThreadCPU.hpp"
#include "tests/Support/RenderedText.hpp"

extern char** environ;

// Text recognition of a 1280 × 800 window full of 16 px text: the engine
// kept loaded, against the obvious way of running the `tesseract` command on
// the same pixels with the same settings. Each reports its word accuracy.
namespace {

using skeinwell::RasterImage;
using skeinwell::fixtures::RenderedText;

const RenderedText& recognitionPage()
{
    static const RenderedText page
        = skeinwell::fixtures::renderPage(skeinwell::fixtures::officeParagraphs(), 1280, 800);
    return page;
}

void recognizeWithLoadedEngine(benchmark::State& state)
{
    const auto& page = recognitionPage();
    skeinwell::TesseractTextRecognizer recognizer;
    // Loading the engine is paid once per process, not per capture.
    recognizer.recognize(*RasterImage::make(1, 1), {});
    std::string text;
    for (auto _ : state) {
        const auto lines = recognizer.recognize(page.image, {});
        text.clear();
        for (const auto& line : lines)
            text += line.text + '\n';
    }
    state.counters["wordAccuracy"] = skeinwell::fixtures::wordAccuracy(skeinwell::fixtures::renderedText(page), text);
}
BENCHMARK(recognizeWithLoadedEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void recognizeWithTesseractCommand(benchmark::State& state)
{
    const auto& page = recognitionPage();
    const auto input = skeinwell::bench::writePpm(page.image, "recognition-bench");
    std::string text;
    for (auto _ : state) {
        const auto command = skeinwell::bench::runTesseract(input,
            {"-l", "eng", "--oem", "1", "--psm", "3", "-c", "tessedit_do_invert=0", "-c", "load_system_dawg=0", "-c",
                "load_freq_dawg=0"});
        text = command.text;
        if (!command.ok)
            state.SkipWithError("the tesseract command failed");
    }
    std::filesystem::remove(input);
    state.counters["wordAccuracy"] = skeinwell::fixtures::wordAccuracy(skeinwell::fixtures::renderedText(page), text);
}
BENCHMARK(recognizeWithTesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// Looking for the marks of controls (resize grips, check boxes, drop-down
// arrows) on the same page, made dark text on light as the engine is given
// it: what every reading pays for them.
void findControlMarksOnAPage(benchmark::State& state)
{
    const auto page = skeinwell::ScreenTextPage::darkTextOnLight(recognitionPage().image);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ControlMarks::withoutControlMarks(page));
}
BENCHMARK(findControlMarksOnAPage)->Unit(benchmark::kMillisecond);

// Looking for carets on the same page: every stem of its letters is a bar
// that is looked at.
void findCaretsOnAPage(benchmark::State& state)
{
    const auto page = skeinwell::ScreenTextPage::darkTextOnLight(recognitionPage().image);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ScreenTextPage::withoutCaretBars(page));
}
BENCHMARK(findCaretsOnAPage)->Unit(benchmark::kMillisecond);

// Looking for the outlines of fields on the same page: every column's runs
// of dark pixels are looked at, and the stems of its letters paired.
void findFieldBordersOnAPage(benchmark::State& state)
{
    const auto grey = skeinwell::ScreenTextPage::greyOf(recognitionPage().image);
    const auto page = skeinwell::ScreenTextPage::darkTextOnLight(grey);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::FieldBorders::withoutFieldBorders(page, grey));
}
BENCHMARK(findFieldBordersOnAPage)->Unit(benchmark::kMillisecond);

// Loading the recogniser's models, as the first reading of a process pays
// it: English alone (/0), then also the Latin-script model (/1), which the
// first line English is unsure of loads. CPU of the recognition thread,
// which a new recogniser starts.
void loadTheModels(benchmark::State& state)
{
    const bool latin = state.range(0) != 0;
    const auto pixel = RasterImage::make(1, 1);
    double cpu = 0;
    for (auto _ : state) {
        skeinwell::TesseractTextRecognizer recognizer;
        skeinwell::TextLanguage language = latin ? skeinwell::TextLanguage::other : skeinwell::TextLanguage::english;
        recognizer.recognize(*pixel, {}, language);
        cpu += skeinwell::benchmarks::threadCPUNanoseconds("recognition");
    }
    state.counters["cpuMs"] = cpu / 1e6 / double(state.iterations());
}
BENCHMARK(loadTheModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window `xmessage` shows for `text`, grabbed once it is drawn: none
// when it never showed.
std::shared_ptr<const RasterImage> xmessageWindow(const std::string& text, pid_t& pid)
{
    std::vector<std::string> arguments = {"xmessage", "-geometry", "900x500+200+150", text};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "xmessage", nullptr, nullptr, argv.data(), environ) != 0)
        return nullptr;
    skeinwell::XcbDesktop desktop;
    for (int attempt = 0; attempt < 50; ++attempt) {
        usleep(100'000);
        for (const auto& window : desktop.windowList()) {
            if (window.ownerPID == pid && attempt >= 10)
                return desktop.grabWindow(window.windowNumber);
        }
    }
    return nullptr;
}

// A dialog's line of English with a name, a number and an abbreviation,
// which English reads a little unsure of and the Latin-script model reads
// just the same (the soak's window). CPU of the recognition thread per
// reading, beside the command on the same pixels.
void recognizeADialogLine(benchmark::State& state)
{
    pid_t pid = -1;
    const auto image = xmessageWindow(
        "Invoice 1 for the Berlin customer is waiting for review. Status: open. Amount due: 1,250.00 EUR.", pid);
    if (!image) {
        state.SkipWithError("xmessage showed no window");
        return;
    }
    skeinwell::TesseractTextRecognizer recognizer;
    // Both models loaded, as in an app that has read a page in another
    // language before.
    skeinwell::TextLanguage other = skeinwell::TextLanguage::other;
    recognizer.recognize(*image, {}, other);
    double cpu = 0;
    for (auto _ : state) {
        const double before = skeinwell::benchmarks::threadCPUNanoseconds("recognition");
        skeinwell::TextLanguage language = skeinwell::TextLanguage::english;
        recognizer.recognize(*image, {}, language);
        cpu += skeinwell::benchmarks::threadCPUNanoseconds("recognition") - before;
    }
    const auto input = skeinwell::bench::writePpm(*image, "dialog-bench");
    const auto command = skeinwell::bench::runTesseract(input, {"--psm", "3"});
    std::filesystem::remove(input);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    state.counters["cpuMs"] = cpu / 1e6 / double(state.iterations());
    state.counters["cpuMs_psm3"] = command.cpuSeconds * 1000;
}
BENCHMARK(recognizeADialogLine)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
