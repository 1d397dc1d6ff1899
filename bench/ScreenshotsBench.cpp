#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

namespace {

using skeinwell::PixelRect;
using skeinwell::RasterImage;
using skeinwell::ScreenshotSanitizer::Line;

// A form-like window: light background, a sidebar, and 40 lines of dark
// "glyph" strokes where text recognition found text, including field labels,
// e-mail addresses, a secret label and selection controls.
struct Screen {
    RasterImage image;
    std::vector<Line> lines;
};

Screen formScreen(int width, int height)
{
    static const std::array<std::string, 8> texts = {"Customer: Ann Smith", "Contact ann.smith@example.com",
        "Status: Open", "Tags: VIP, Lead", "Invoice 2024-118 due 14.01.", "Newsletter checkbox", "Password: hunter2",
        "Notes about the quarterly order"};
    Screen screen{*RasterImage::make(width, height), {}};
    screen.image.fill({0, 0, width, height}, {246, 246, 248, 255});
    screen.image.fill({0, 0, width / 6, height}, {222, 226, 232, 255});
    const int lineHeight = height / 50;
    for (int i = 0; i < 40; ++i) {
        const int column = i % 2;
        const int x = width / 5 + column * width / 3;
        const int y = height / 20 + (i / 2) * height / 22;
        const int length = width / 5 + (i * 37) % (width / 8);
        // Glyph-like strokes so the JPEG has text-like detail to encode.
        for (int stroke = x; stroke < x + length; stroke += 7)
            screen.image.fill({stroke, y, 4, lineHeight}, {30, 32, 38, 255});
        screen.lines.push_back({texts[static_cast<std::size_t>(i) % texts.size()],
            {static_cast<double>(x) / width, static_cast<double>(height - y - lineHeight) / height,
                static_cast<double>(length) / width, static_cast<double>(lineHeight) / height},
            0.9f});
    }
    return screen;
}

void BM_MaskedImage(benchmark::State& state)
{
    const Screen screen = formScreen(1280, 800);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ScreenshotSanitizer::maskedImage(screen.image, screen.lines));
}
BENCHMARK(BM_MaskedImage)->Unit(benchmark::kMillisecond);

// 1280 × 800 keeps its size; 2880 × 1800 is downsized to 1800 × 1125.
void BM_Prepare(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const Screen screen = formScreen(width, width * 5 / 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ScreenshotSanitizer::prepare(screen.image, screen.lines, true));
}
BENCHMARK(BM_Prepare)->Arg(1280)->Arg(2880)->Unit(benchmark::kMillisecond);

} // namespace
