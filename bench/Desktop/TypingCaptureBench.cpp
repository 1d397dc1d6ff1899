#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Doubles/FakeDesktop.hpp"
#include "tests/Support/RenderedText.hpp"
#include "bench/ThreadCPU.hpp"

// Someone typing into an editor: a window 800 px tall full of 16 px text
// whose one line gains a character between two capture passes (a pass a
// second while the owner works). Each benchmark reports the CPU time of the
// whole process per pass, what that is as a share of one core at a pass a
// second, and the part of it the recognition thread took: the text read
// whole on every pass, as when nothing of the last reading is kept, against
// the changed line alone read again. The editor benchmarks draw what a
// text editor shows: 13 px text on a 17 px line pitch, so the gap between
// two lines is narrower than the room left around a change, and a status
// line at the bottom whose column counter changes with every character.
// The terminal benchmarks draw what xterm shows: small monospaced text on
// a 13 px pitch and a block cursor after the command being typed. The
// scrolling editor benchmarks draw an editor's page of 800 × 600 turned
// by the mouse wheel, a few lines a pass, with a scrollbar's thumb beside
// the text that moves with it.
namespace {

using namespace skeinwell;

constexpr int typedCharacters = 12;
constexpr std::uint32_t editorWindow = 31;

// A page of `width` × 800, the line being typed into grown by one
// character per frame; the width sets how long its lines are.
std::vector<RasterImage> typingFrames(int width)
{
    const auto page = fixtures::renderPage(fixtures::officeParagraphs(), width, 800);
    std::vector<std::string> texts;
    std::vector<int> tops;
    for (const auto& line : page.lines) {
        texts.push_back(line.text);
        tops.push_back(line.box.y);
    }
    // A paragraph's last line from the middle of the page, with room for
    // what is typed.
    std::size_t typedLine = texts.size() / 2;
    while (typedLine + 1 < texts.size() && page.lines[typedLine].box.width > width * 3 / 4)
        ++typedLine;
    const std::string typed = " and next week";
    std::vector<RasterImage> frames;
    for (int i = 0; i < typedCharacters; ++i) {
        texts[typedLine] += typed[static_cast<std::size_t>(i) % typed.size()];
        frames.push_back(fixtures::renderLinesAt(texts, tops, width, 800).image);
    }
    return frames;
}

// An editor's page of `width` × 700: lines of prose 13 px high every 17 px,
// one of them gaining a character per frame, and a status line at the
// bottom counting the column.
std::vector<RasterImage> editorFrames(int width)
{
    const auto paragraphs = fixtures::officeParagraphs();
    const auto page = fixtures::renderPage(paragraphs, width, 640, 13);
    std::vector<std::string> texts;
    std::vector<int> tops;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        texts.push_back(page.lines[i].text);
        tops.push_back(12 + 17 * static_cast<int>(i));
    }
    std::size_t typedLine = texts.size() / 2;
    while (typedLine + 1 < texts.size() && page.lines[typedLine].box.width > width * 3 / 4)
        ++typedLine;
    texts.push_back("");
    tops.push_back(700 - 20);
    const std::string typed = " and next week";
    std::vector<RasterImage> frames;
    for (int i = 0; i < typedCharacters; ++i) {
        texts[typedLine] += typed[static_cast<std::size_t>(i) % typed.size()];
        texts.back() = "Ln " + std::to_string(typedLine + 1) + ", Col " + std::to_string(texts[typedLine].size() + 1);
        frames.push_back(fixtures::renderLinesAt(texts, tops, width, 700, 13).image);
    }
    return frames;
}

// A terminal of 604 × 420 (xterm's 100 × 32 cells of 6 × 13 px): a shell's
// prompts, commands and their output in small monospaced text on a 13 px
// pitch, and the command after the last prompt gaining a character per
// frame, the block cursor after it.
std::vector<RasterImage> terminalFrames()
{
    std::vector<std::string> lines = {"ana@build:~/orders$ ls -l invoices",
        "-rw-r--r-- 1 ana staff 18342 Mar 14 09:12 INV-2027-0412.pdf",
        "-rw-r--r-- 1 ana staff 20117 Mar 14 09:40 INV-2027-0413.pdf",
        "-rw-r--r-- 1 ana staff 19876 Mar 15 11:05 INV-2027-0414.pdf", "ana@build:~/orders$ wc -l customers.csv",
        "412 customers.csv", "ana@build:~/orders$ tail -n 3 shipping.log",
        "2027-03-15 10:02:11 INFO shipped PO-58213 to Bristol",
        "2027-03-15 10:04:37 INFO shipped PO-58214 to Leeds",
        "2027-03-15 10:05:02 WARN carrier late for PO-58215", "ana@build:~/orders$ "};
    const std::string typed = "grep -n Northwind orders.txt";
    std::vector<RasterImage> frames;
    for (int i = 0; i < typedCharacters; ++i) {
        lines.back() += typed[static_cast<std::size_t>(i) % typed.size()];
        frames.push_back(fixtures::renderTerminal(lines, 604, 420).image);
    }
    return frames;
}

// The same terminal full of output, its page scrolled up by one line per
// frame as a line comes in at the bottom (text typed into `cat`, a log
// followed), the cursor on the empty last row. The output runs in a cycle,
// so the frame after the last is again one line further.
std::vector<RasterImage> scrollingTerminalFrames()
{
    const std::vector<std::string> places = {"Bristol", "Leeds", "Cardiff", "York", "Bath", "Derby"};
    std::vector<std::string> output;
    for (int i = 0; i < 4 * typedCharacters; ++i) {
        output.push_back("2027-03-" + std::to_string(10 + i % 18) + " 10:" + std::to_string(10 + i)
            + ":07 INFO shipped PO-" + std::to_string(58213 + 7 * i) + " to "
            + places[static_cast<std::size_t>(i) % places.size()] + ", " + std::to_string(3 + i % 9) + " crates");
    }
    constexpr std::size_t rows = 32;
    std::vector<RasterImage> frames;
    for (std::size_t first = 0; first < output.size(); ++first) {
        std::vector<std::string> page;
        for (std::size_t row = 0; row + 1 < rows; ++row)
            page.push_back(output[(first + row) % output.size()]);
        page.emplace_back();
        frames.push_back(fixtures::renderTerminal(page, 604, 420).image);
    }
    return frames;
}

// An editor's page of 800 × 600 (13 px lines on a 17 px pitch) over a
// file of 200 lines, scrolled down by four lines per frame, as one turn of
// the mouse wheel moves it, the scrollbar's thumb beside the text moving
// with it. The file runs in a cycle, so the frame after the last is again
// four lines further.
std::vector<RasterImage> scrollingEditorFrames()
{
    const std::vector<std::string> words = {"invoices", "samples", "pallets", "proofs", "labels", "crates"};
    const std::vector<std::string> places = {"Bristol", "Leeds", "Cardiff", "York", "Bath"};
    constexpr std::size_t lines = 200;
    constexpr std::size_t rows = 34;
    constexpr int pitch = 17;
    std::vector<std::string> file;
    for (std::size_t i = 0; i < lines; ++i) {
        file.push_back("Order " + std::to_string(58213 + 7 * i) + " ships " + std::to_string(3 + i % 9) + " "
            + words[i % words.size()] + " to " + places[i % places.size()] + " on Monday, delivery note attached");
    }
    std::vector<int> tops;
    for (std::size_t row = 0; row < rows; ++row)
        tops.push_back(pitch * static_cast<int>(row));
    std::vector<RasterImage> frames;
    for (std::size_t first = 0; first < lines; first += 4) {
        std::vector<std::string> page;
        for (std::size_t row = 0; row < rows; ++row)
            page.push_back(file[(first + row) % lines]);
        RasterImage image = fixtures::renderLinesAt(page, tops, 800, 600, 13).image;
        image.fill({786, static_cast<int>(600 * first / lines), 8, static_cast<int>(600 * rows / lines)},
            {160, 160, 160, 255});
        frames.push_back(std::move(image));
    }
    return frames;
}

double processCPUMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void typingInAnEditor(benchmark::State& state, bool keepLastReading, const std::vector<RasterImage>& frames)
{
    const int width = frames.front().width();
    const int height = frames.front().height();
    FakeDesktop desktop;
    desktop.setFrontApplication(FrontApplication{4242, "Editor", "org.example.editor"});
    desktop.setWindows({DesktopWindow{.windowNumber = editorWindow, .ownerPID = 4242,
        .layer = DesktopWindow::normalLayer, .frame = {0, 0, double(width), double(height)}, .title = "notes.txt"}});
    TesseractTextRecognizer recognizer;
    ManualClock clock;
    CapturePassServices services{desktop, recognizer,
        [](AccessibilitySnapshot::Request) {
            SharedOutcome<AccessibilitySnapshot::Result> done;
            done.complete({{}, false, ObservationControlCaptureReason::focusedUnavailable});
            return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
        },
        clock, 7};
    CaptureMemory memory;
    const auto pass = [&](std::size_t frame) {
        desktop.setWindowImage(editorWindow, frames[frame % frames.size()]);
        auto outcome = runCapturePass({}, keepLastReading ? memory : CaptureMemory {}, services, {});
        if (!outcome.observation)
            state.SkipWithError("the pass observed nothing");
        if (outcome.memory)
            memory = std::move(*outcome.memory);
    };
    // The first reading of the window, and loading the engine, are paid once.
    pass(frames.size() - 1);
    double milliseconds = 0;
    std::size_t frame = 0;
    const double recognitionBefore = benchmarks::threadCPUNanoseconds("recognition");
    for (auto _ : state) {
        const double start = processCPUMilliseconds();
        pass(frame++);
        milliseconds += processCPUMilliseconds() - start;
    }
    const double recognition = benchmarks::threadCPUNanoseconds("recognition") - recognitionBefore;
    const double perPass = milliseconds / double(state.iterations());
    state.counters["cpuMsPerPass"] = perPass;
    state.counters["recognitionMsPerPass"] = recognition / 1e6 / double(state.iterations());
    state.counters["coreSharePercent"] = perPass / 1000 * 100;
}

void typingReadWhole(benchmark::State& state)
{
    typingInAnEditor(state, false, typingFrames(static_cast<int>(state.range(0))));
}
// 1280 px: lines of up to 115 characters, as prose fills a wide window;
// 700 px: up to 60, as in an editor or a mail being written.
BENCHMARK(typingReadWhole)->Arg(1280)->Arg(700)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(typedCharacters);

void typingReadInBands(benchmark::State& state)
{
    typingInAnEditor(state, true, typingFrames(static_cast<int>(state.range(0))));
}
BENCHMARK(typingReadInBands)
    ->Arg(1280)
    ->Arg(700)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4 * typedCharacters);

void typingInEditorReadWhole(benchmark::State& state)
{
    typingInAnEditor(state, false, editorFrames(static_cast<int>(state.range(0))));
}
BENCHMARK(typingInEditorReadWhole)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(typedCharacters);

void typingInEditorReadInBands(benchmark::State& state)
{
    typingInAnEditor(state, true, editorFrames(static_cast<int>(state.range(0))));
}
BENCHMARK(typingInEditorReadInBands)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4 * typedCharacters);

// A terminal's frames read whole on every pass, or in bands: as typing
// fills its last line, and as each Return scrolls its page by a line.
void terminalReadWhole(benchmark::State& state, std::vector<RasterImage> (*frames)())
{
    typingInAnEditor(state, false, frames());
}
void terminalReadInBands(benchmark::State& state, std::vector<RasterImage> (*frames)())
{
    typingInAnEditor(state, true, frames());
}
// Whole readings cost a second or more each; banded ones take more passes
// for a steady figure.
void wholeReadings(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(typedCharacters);
}
void bandedReadings(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4 * typedCharacters);
}
BENCHMARK_CAPTURE(terminalReadWhole, typing, terminalFrames)->Apply(wholeReadings);
BENCHMARK_CAPTURE(terminalReadInBands, typing, terminalFrames)->Apply(bandedReadings);
BENCHMARK_CAPTURE(terminalReadWhole, scrolling, scrollingTerminalFrames)->Apply(wholeReadings);
BENCHMARK_CAPTURE(terminalReadInBands, scrolling, scrollingTerminalFrames)->Apply(bandedReadings);
BENCHMARK_CAPTURE(terminalReadWhole, scrollingEditor, scrollingEditorFrames)->Apply(wholeReadings);
BENCHMARK_CAPTURE(terminalReadInBands, scrollingEditor, scrollingEditorFrames)->Apply(bandedReadings);

} // namespace
