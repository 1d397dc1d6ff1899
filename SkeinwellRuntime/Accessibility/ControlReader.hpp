#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilitySnapshot.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace skeinwell {

class Clock;

// The one thread that talks to the accessibility service. It owns a GLib
// main context of its own and runs its loop all the time, so the service's
// events (focus changes) arrive between reads; the backend and the desktop
// it reads are made on that thread and used nowhere else.
class ControlReader {
public:
    using BackendFactory = std::function<std::unique_ptr<AccessibilityBackend>()>;
    using DesktopFactory = std::function<std::unique_ptr<Desktop>()>;

    // `ownPID`: this process, whose windows are never read.
    ControlReader(BackendFactory makeBackend, DesktopFactory makeDesktop, const Clock& clock, std::int32_t ownPID);
    // Stops the loop and joins the thread; reads still queued end with
    // CancellationError unrun.
    ~ControlReader();
    ControlReader(const ControlReader&) = delete;
    ControlReader& operator=(const ControlReader&) = delete;

    // The reader of this session: AT-SPI, and the X11 desktop for the front
    // application.
    static std::unique_ptr<ControlReader> forSession(const Clock& clock);

    // Submits one checked read and returns at once. Reads of this reader run
    // one after the other on its thread; each makes its own checks first and
    // only then tries the process-wide reader lock, answering "reader busy"
    // when a read of another reader holds it. The read tests the handle's
    // stop request before and after it reads, never during.
    TaskHandle<AccessibilitySnapshot::Result> checkedSnapshot(AccessibilitySnapshot::Request request);

private:
    struct Job;
    static int runJob(void* job);
    void run(BackendFactory makeBackend, DesktopFactory makeDesktop);

    const Clock& m_clock;
    const std::int32_t m_ownPID;
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::unique_ptr<AccessibilityBackend> m_backend;
    std::unique_ptr<Desktop> m_desktop;
    std::thread m_thread;
};

} // namespace skeinwell
