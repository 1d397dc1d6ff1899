#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"

#include <unistd.h>

#include <future>

#include <glib.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Accessibility/AtspiBackend.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"

namespace skeinwell {

struct ControlReader::Job {
    ControlReader* reader;
    AccessibilitySnapshot::Request request;
    std::stop_source stop;
    SharedOutcome<AccessibilitySnapshot::Result> outcome;

    ~Job() { outcome.fail(std::make_exception_ptr(CancellationError())); }
};

ControlReader::ControlReader(
    BackendFactory makeBackend, DesktopFactory makeDesktop, const Clock& clock, std::int32_t ownPID)
    : m_clock(clock)
    , m_ownPID(ownPID)
    , m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
{
    std::promise<void> started;
    auto ready = started.get_future();
    m_thread = std::thread([this, makeBackend = std::move(makeBackend), makeDesktop = std::move(makeDesktop),
                               started = std::move(started)]() mutable {
        g_main_context_push_thread_default(m_context);
        m_backend = makeBackend();
        m_desktop = makeDesktop();
        // Told from inside the loop, so a quit can never come before the run.
        GSource* running = g_idle_source_new();
        g_source_set_callback(
            running,
            [](void* promise) {
                static_cast<std::promise<void>*>(promise)->set_value();
                return int(G_SOURCE_REMOVE);
            },
            &started, nullptr);
        g_source_attach(running, m_context);
        g_source_unref(running);
        g_main_loop_run(m_loop);
        m_desktop.reset();
        m_backend.reset();
        g_main_context_pop_thread_default(m_context);
    });
    ready.wait();
}

ControlReader::~ControlReader()
{
    g_main_loop_quit(m_loop);
    m_thread.join();
    g_main_loop_unref(m_loop);
    // Reads still attached to the context are destroyed with it and fail.
    g_main_context_unref(m_context);
}

std::unique_ptr<ControlReader> ControlReader::forSession(const Clock& clock)
{
    return std::make_unique<ControlReader>([] { return std::make_unique<AtspiBackend>(); },
        [] { return std::make_unique<XcbDesktop>(); }, clock, static_cast<std::int32_t>(getpid()));
}

TaskHandle<AccessibilitySnapshot::Result> ControlReader::checkedSnapshot(AccessibilitySnapshot::Request request)
{
    auto* job = new Job{this, std::move(request), std::stop_source(), {}};
    TaskHandle<AccessibilitySnapshot::Result> handle(job->stop, job->outcome);
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT, &ControlReader::runJob, job, [](void* data) { delete static_cast<Job*>(data); });
    return handle;
}

int ControlReader::runJob(void* data)
{
    auto* job = static_cast<Job*>(data);
    ControlReader& reader = *job->reader;
    // Nothing may unwind into GLib: a failure travels in the outcome.
    Result<AccessibilitySnapshot::Result> result;
    auto read = [&] {
        return AccessibilitySnapshot::checkedSnapshot(
            *reader.m_backend, *reader.m_desktop, reader.m_clock, job->request, job->stop.get_token(), reader.m_ownPID);
    };
    result.capture(read);
    job->outcome.completeWith([&] { return result.take(); });
    return G_SOURCE_REMOVE;
}

} // namespace skeinwell
