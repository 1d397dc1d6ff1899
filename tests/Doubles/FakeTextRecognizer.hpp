#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "SkeinwellRuntime/Recognition/TextRecognizer.hpp"

namespace skeinwell {

// A recogniser that tests script: it answers the lines set beforehand and
// counts its calls. Safe to share between the test's thread and a worker.
class FakeTextRecognizer final : public TextRecognizer {
public:
    void setLines(std::vector<ScreenshotSanitizer::Line> lines);
    // Thrown by every recognition while set.
    void setError(std::exception_ptr error);
    // Runs inside each recognition before it answers, to change the desktop
    // or cancel the pass while the text is being read.
    void setHook(std::function<void()> hook);
    // The language each recognition finds its image in; none leaves the
    // one it is handed.
    void setFoundLanguage(std::optional<TextLanguage> language);

    int callCount() const;
    // The language each recognition was handed, in order.
    std::vector<TextLanguage> languagesHanded() const;
    // The width of each image handed, in order.
    std::vector<int> widthsHanded() const;

    using TextRecognizer::recognize;
    std::vector<ScreenshotSanitizer::Line> recognize(
        const RasterImage& image, std::stop_token stop, TextLanguage& language) override;

private:
    mutable std::mutex m_mutex;
    std::vector<ScreenshotSanitizer::Line> m_lines;
    std::exception_ptr m_error;
    std::function<void()> m_hook;
    int m_callCount = 0;
    std::optional<TextLanguage> m_foundLanguage;
    std::vector<TextLanguage> m_languagesHanded;
    std::vector<int> m_widthsHanded;
};

} // namespace skeinwell
