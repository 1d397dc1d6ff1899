#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Capture/CaptureDiagnostics.hpp"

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

} // namespace skeinwell::fixtures
