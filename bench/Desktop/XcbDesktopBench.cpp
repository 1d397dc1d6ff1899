#include <benchmark/benchmark.h>

#include <vector>

#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

// Run inside scripts/test-session: each benchmark makes its own windows on
// the session's X server.
namespace {

using skeinwell::XcbDesktop;
using skeinwell::XcbWindowGrabber;
using skeinwell::fixtures::XcbTestDisplay;

void windowListOfTwentyWindows(benchmark::State& state)
{
    XcbTestDisplay display;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 20; ++i)
        windows.push_back(display.createWindow({.width = 400, .height = 300, .netWmName = "Window", .pattern = false}));
    XcbDesktop desktop;
    for (auto _ : state)
        benchmark::DoNotOptimize(desktop.windowList());
    for (const xcb_window_t window : windows)
        display.destroyWindow(window);
}
BENCHMARK(windowListOfTwentyWindows)->Unit(benchmark::kMicrosecond);

// What each re-check of a capture pass reads: the front application and the
// list of twenty windows, one after the other or together.
void frontApplicationAndTwentyWindows(benchmark::State& state, bool together)
{
    XcbTestDisplay display;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 20; ++i)
        windows.push_back(display.createWindow({.width = 400, .height = 300, .netWmName = "Window", .pattern = false}));
    if (!display.activate(windows.back()))
        state.SkipWithError("the window manager did not activate the window");
    XcbDesktop desktop;
    for (auto _ : state) {
        if (together) {
            benchmark::DoNotOptimize(desktop.frontApplicationAndWindows());
        } else {
            benchmark::DoNotOptimize(desktop.frontApplication());
            benchmark::DoNotOptimize(desktop.windowList());
        }
    }
    for (const xcb_window_t window : windows)
        display.destroyWindow(window);
}
BENCHMARK_CAPTURE(frontApplicationAndTwentyWindows, apart, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frontApplicationAndTwentyWindows, together, true)->Unit(benchmark::kMicrosecond);

enum class GrabPath { plainImage, sharedMemory, compositePixmap, undrawnSinceLastGrab };

XcbWindowGrabber::Method grabMethodOf(GrabPath path)
{
    switch (path) {
    case GrabPath::plainImage:
        return XcbWindowGrabber::Method::plainImage;
    case GrabPath::undrawnSinceLastGrab:
        return XcbWindowGrabber::Method::automatic;
    default:
        return XcbWindowGrabber::Method::wholeWindow;
    }
}

void grabOneLargeWindow(benchmark::State& state, GrabPath path)
{
    XcbTestDisplay display;
    const xcb_window_t window = display.createWindow({.width = 1280, .height = 800});
    display.activate(window);
    xcb_connection_t* compositor = path == GrabPath::compositePixmap ? XcbTestDisplay::redirectTopLevels() : nullptr;
    XcbDesktop desktop(std::nullopt, grabMethodOf(path));
    for (auto _ : state) {
        auto image = desktop.grabWindow(window);
        if (!image)
            state.SkipWithError("the window could not be read");
        benchmark::DoNotOptimize(image);
    }
    if (compositor != nullptr)
        xcb_disconnect(compositor);
    display.destroyWindow(window);
}
BENCHMARK_CAPTURE(grabOneLargeWindow, getImage, GrabPath::plainImage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grabOneLargeWindow, sharedMemory, GrabPath::sharedMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grabOneLargeWindow, compositePixmap, GrabPath::compositePixmap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grabOneLargeWindow, undrawnSinceLastGrab, GrabPath::undrawnSinceLastGrab)
    ->Unit(benchmark::kMillisecond);

} // namespace
