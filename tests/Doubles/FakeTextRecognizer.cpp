#include "tests/Doubles/FakeTextRecognizer.hpp"

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

void FakeTextRecognizer::setLines(std::vector<ScreenshotSanitizer::Line> lines)
{
    std::lock_guard lock(m_mutex);
    m_lines = std::move(lines);
}

void FakeTextRecognizer::setError(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_error = std::move(error);
}

void FakeTextRecognizer::setHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

void FakeTextRecognizer::setFoundLanguage(std::optional<TextLanguage> language)
{
    std::lock_guard lock(m_mutex);
    m_foundLanguage = language;
}

int FakeTextRecognizer::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_callCount;
}

std::vector<TextLanguage> FakeTextRecognizer::languagesHanded() const
{
    std::lock_guard lock(m_mutex);
    return m_languagesHanded;
}

std::vector<int> FakeTextRecognizer::widthsHanded() const
{
    std::lock_guard lock(m_mutex);
    return m_widthsHanded;
}

std::vector<ScreenshotSanitizer::Line> FakeTextRecognizer::recognize(
    const RasterImage& image, std::stop_token stop, TextLanguage& language)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_callCount;
        m_languagesHanded.push_back(language);
        m_widthsHanded.push_back(image.width());
        hook = m_hook;
    }
    if (hook)
        hook();
    if (stop.stop_requested())
        throw CancellationError();
    std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
    language = m_foundLanguage.value_or(language);
    return m_lines;
}

} // namespace skeinwell
