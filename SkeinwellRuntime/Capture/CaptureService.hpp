#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "SkeinwellCore/Concurrency/Liveness.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/SerialQueue.hpp"
#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellRuntime/Capture/CaptureDiagnostics.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Recognition/TextLanguage.hpp"

namespace skeinwell {

// Receives a pass's outcome on the GUI thread: the observation, none for a
// skip (the reason in the diagnostics), or the pass's error.
using CaptureResult = Result<std::optional<CapturedObservation>>;
using CaptureCompletion = UniqueFunction<void(CaptureResult)>;

// Makes the desktop connection that passes use; called on the capture
// thread, which keeps it from one pass to the next.
using CaptureDesktopFactory = std::function<std::shared_ptr<Desktop>()>;

// What the service is built from. Everything must outlive the service.
struct CaptureServiceParts {
    MainExecutor& main;
    // The GUI thread's own desktop: access checks and the settings pane.
    Desktop& desktop;
    CaptureDesktopFactory passDesktop;
    TextRecognizer& recognizer;
    ControlReadStarter readControls;
    const Clock& clock;
    CaptureLog& log;
    std::int32_t ownPID = 0;
    // The language a window not read before is read in: the desktop's
    // (desktopTextLanguage).
    TextLanguage usualLanguage = TextLanguage::english;
};

// Capture as the model sees it, on the GUI thread: one pass at a time runs
// on the capture thread from a copy of the memory, and its outcome is
// applied here, to the diagnostics and the memory, only while the service
// lives and no reset came in between (a reset during a pass is never
// undone, and nothing observed under settings that changed is delivered).
class CaptureService {
public:
    explicit CaptureService(CaptureServiceParts parts);
    // Requests stop of a running pass and waits for it to end.
    ~CaptureService();
    CaptureService(const CaptureService&) = delete;
    CaptureService& operator=(const CaptureService&) = delete;

    // Calls `done` on the GUI thread with the observation, or none for a skip
    // (the reason in `diagnostics().lastSkipReason`), or the pass's error.
    // A pass overtaken by resetCache() or by the end of the service ends
    // with CancellationError. `done` runs in the same pass of the event loop
    // that applies the outcome here, so a capture wakes the GUI thread once
    // for its result.
    void capture(CaptureRequest request, std::stop_token stop, CaptureCompletion done);
    // Forgets the reuse and the frame memory; the diagnostics stay.
    void resetCache();
    // Throws CaptureAccessError when windows cannot be read on this desktop.
    void verifyAccess();
    bool hasPermissionSettings();
    void openPermissionSettings();

    const CaptureDiagnostics& diagnostics() const { return m_diagnostics; }
    // For the model when observation begins: control health starts over.
    CaptureDiagnostics& diagnostics() { return m_diagnostics; }
    const CaptureMemory& memory() const { return m_memory; }

private:
    std::optional<CapturedObservation> apply(CapturePassOutcome outcome);
    CapturePassOutcome runOnCaptureThread(const CaptureRequest& request, CaptureMemory memory, std::stop_token stop);

    CaptureServiceParts m_parts;
    CaptureDiagnostics m_diagnostics;
    CaptureMemory m_memory;
    std::uint64_t m_generation = 0;
    std::stop_source m_ending;
    // Touched only on the capture thread.
    std::shared_ptr<Desktop> m_passDesktop;
    Liveness m_liveness;
    // Last: destroyed first, so a running pass ends before what it uses.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace skeinwell
