#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"

namespace skeinwell {

// Where capture's diagnostic lines go. Lines never hold screen text.
class CaptureLog {
public:
    virtual ~CaptureLog() = default;
    virtual void write(std::string_view line) = 0;
};

// The system log under the application id, category "Capture" (the journal
// when it listens on /dev/log), else standard error.
class SystemCaptureLog final : public CaptureLog {
public:
    void write(std::string_view line) override;
};

// What capture tells about its passes, on the GUI thread: the last skip
// reason, control health and the empty-text line, each logged only when it
// changes (control health also on every 60th read).
struct CaptureDiagnostics {
    std::string lastSkipReason{CaptureRules::waitingForWorkWindow};
    std::string lastEmptyDiagnostic;
    std::string lastControlDiagnostic;
    ObservationControlCaptureHealth controlHealth;

    // Logs "Capture skipped: <reason>" when the reason changed; always keeps it.
    void skipped(std::string_view reason, CaptureLog& log);
    // Counts one control read and logs "App controls: <reason>. <summary>"
    // when the reason changed or the count reached a multiple of 60.
    void recordControlHealth(
        ObservationControlCaptureReason reason, std::size_t controls, bool exactPixels, CaptureLog& log);
    // Logs and keeps an empty-text line that differs from the last one.
    void recordEmptyText(std::string_view line, CaptureLog& log);
};

} // namespace skeinwell
