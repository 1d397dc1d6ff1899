#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilitySnapshot.hpp"

namespace skeinwell {

class Clock;

// The one thread that talks to the accessibility service. It owns a GLib
// main context of its own and runs its loop all the time, so the service's
// events (focus changes) arrive between reads; the backend and the desktop
// it reads are made on that thread, by its first read, and used nowhere
// else. Nothing here waits for that thread without a bound: a service that
// stops answering costs its reads an answer time each, never the caller's
// thread.
class ControlReader {
public:
    using BackendFactory = std::function<std::unique_ptr<AccessibilityBackend>()>;
    using DesktopFactory = std::function<std::unique_ptr<Desktop>()>;

    // A read whose answer has not come by then answers "reader busy" with no
    // controls; it is asked to stop, and one that has not started yet never
    // reads. Well beyond a read's own budget, so only a service that does
    // not answer reaches it.
    static constexpr std::chrono::milliseconds answerTime{2000};
    // How long the end of the reader waits for its thread to finish.
    static constexpr std::chrono::milliseconds endingTime{2000};

    // `ownPID`: this process, whose windows are never read.
    ControlReader(BackendFactory makeBackend, DesktopFactory makeDesktop, const Clock& clock, std::int32_t ownPID);
    // Stops the loop and waits up to `endingTime` for the thread, which is
    // left to the process's end when a call to the service holds it; reads
    // still queued end with CancellationError unrun.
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
    struct Shared;
    struct Job;
    class AnswerDeadlines;
    static int runJob(void* job);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<AnswerDeadlines> m_deadlines;
    std::future<void> m_finished;
    std::thread m_thread;
};

} // namespace skeinwell
