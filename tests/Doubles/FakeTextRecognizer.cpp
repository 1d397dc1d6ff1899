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

int FakeTextRecognizer::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_callCount;
}

std::vector<ScreenshotSanitizer::Line> FakeTextRecognizer::recognize(const RasterImage&, std::stop_token stop)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_callCount;
        hook = m_hook;
    }
    if (hook)
        hook();
    if (stop.stop_requested())
        throw CancellationError();
    std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
    return m_lines;
}

} // namespace skeinwell
