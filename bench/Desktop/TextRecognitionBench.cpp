#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/RenderedText.hpp"
#include "bench/Desktop/TesseractCommand.hpp"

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
        const auto command = skeinwell::bench::runTesseract(input, {"-l", "eng", "--oem", "1", "--psm", "3", "-c",
            "tessedit_do_invert=0", "-c", "load_system_dawg=0", "-c", "load_freq_dawg=0"});
        text = command.text;
        if (!command.ok)
            state.SkipWithError("the tesseract command failed");
    }
    std::filesystem::remove(input);
    state.counters["wordAccuracy"] = skeinwell::fixtures::wordAccuracy(skeinwell::fixtures::renderedText(page), text);
}
BENCHMARK(recognizeWithTesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
