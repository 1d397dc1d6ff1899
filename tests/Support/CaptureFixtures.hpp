#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Capture/CaptureDiagnostics.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"

namespace skeinwell::fixtures {

// A capture log that keeps every line for the test to read.
class RecordingCaptureLog final : public CaptureLog {
public:
    void write(std::string_view line) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Starts a pass whose result completes the outcome once the caller pumps
// the service's GUI thread.
inline SharedOutcome<std::optional<CapturedObservation>> startCapture(
    CaptureService& service, CaptureRequest request = {}, std::stop_token stop = {})
{
    SharedOutcome<std::optional<CapturedObservation>> outcome;
    service.capture(std::move(request), stop,
        [outcome](CaptureResult result) mutable { outcome.completeWith([&] { return result.take(); }); });
    return outcome;
}

} // namespace skeinwell::fixtures
