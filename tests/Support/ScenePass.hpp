#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

// Reading real windows through the capture pass, for the X11 tests and the
// recognition benchmark alike.
namespace skeinwell::fixtures {

// The real recogniser, counted, so a test sees when text was read again.
class CountedRecognizer final : public TextRecognizer {
public:
    using TextRecognizer::recognize;
    std::vector<ScreenshotSanitizer::Line> recognize(
        const RasterImage& image, std::stop_token stop, TextLanguage& language) override
    {
        ++m_calls;
        return m_engine.recognize(image, stop, language);
    }
    int calls() const { return m_calls; }

private:
    TesseractTextRecognizer m_engine;
    std::atomic<int> m_calls = 0;
};

// One pass over the front window with no accessible controls to read; the
// frame memory goes on to the next pass as the capture service keeps it.
inline CapturePassOutcome passWithoutControls(
    Desktop& desktop, TextRecognizer& recognizer, const Clock& clock, CaptureMemory& memory)
{
    nudgePointer();
    CapturePassServices services{desktop, recognizer,
        [](AccessibilitySnapshot::Request) {
            SharedOutcome<AccessibilitySnapshot::Result> done;
            done.complete({{}, false, ObservationControlCaptureReason::focusedUnavailable});
            return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
        },
        clock, static_cast<std::int32_t>(getpid())};
    auto outcome = runCapturePass({}, memory, services, {});
    if (outcome.memory)
        memory = *outcome.memory;
    return outcome;
}

} // namespace skeinwell::fixtures
