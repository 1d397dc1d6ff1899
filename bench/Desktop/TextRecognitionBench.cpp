#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/RenderedText.hpp"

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

// The pixels as a binary PPM file, which the command reads without loss.
std::filesystem::path writeRecognitionPnm(const RasterImage& image)
{
    const auto path = std::filesystem::temp_directory_path() / ("recognition-bench-" + std::to_string(getpid()) + ".ppm");
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << image.width() << ' ' << image.height() << "\n255\n";
    for (int y = 0; y < image.height(); ++y) {
        const auto row = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            file.write(reinterpret_cast<const char*>(row.data() + 4 * x), 3);
    }
    return path;
}

// Runs the command with an argument vector and OMP_THREAD_LIMIT=1 and
// returns what it printed; empty when it failed.
std::string runTesseractCommand(const std::filesystem::path& input)
{
    std::vector<std::string> arguments = {"tesseract", input.string(), "stdout", "-l", "eng", "--oem", "1", "--psm",
        "3", "-c", "tessedit_do_invert=0", "-c", "load_system_dawg=0", "-c", "load_freq_dawg=0"};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"OMP_THREAD_LIMIT=1"};
    if (const char* path = getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int output[2];
    if (pipe(output) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "tesseract", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return text;
}

void recognizeWithTesseractCommand(benchmark::State& state)
{
    const auto& page = recognitionPage();
    const auto input = writeRecognitionPnm(page.image);
    std::string text;
    for (auto _ : state) {
        text = runTesseractCommand(input);
        if (text.empty())
            state.SkipWithError("the tesseract command failed");
    }
    std::filesystem::remove(input);
    state.counters["wordAccuracy"] = skeinwell::fixtures::wordAccuracy(skeinwell::fixtures::renderedText(page), text);
}
BENCHMARK(recognizeWithTesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
