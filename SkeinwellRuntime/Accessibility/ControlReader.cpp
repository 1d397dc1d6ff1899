#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include <glib.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Accessibility/AtspiBackend.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"

namespace skeinwell {

// What the reader's thread uses; it may outlive the reader when a call to
// the service holds the thread at the end.
struct ControlReader::Shared {
    Shared(BackendFactory makeBackend, DesktopFactory makeDesktop, const Clock& clock, std::int32_t ownPID)
        : makeBackend(std::move(makeBackend))
        , makeDesktop(std::move(makeDesktop))
        , clock(clock)
        , ownPID(ownPID)
        , context(g_main_context_new())
        , loop(g_main_loop_new(context, FALSE))
    {
    }
    ~Shared()
    {
        g_main_loop_unref(loop);
        // Reads still attached to the context are destroyed with it and fail.
        g_main_context_unref(context);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    BackendFactory makeBackend;
    DesktopFactory makeDesktop;
    const Clock& clock;
    const std::int32_t ownPID;
    GMainContext* context;
    GMainLoop* loop;
    // Made by the first read, on the thread.
    std::unique_ptr<AccessibilityBackend> backend;
    std::unique_ptr<Desktop> desktop;
};

struct ControlReader::Job {
    // Jobs live in the shared part's context, and run only on the thread,
    // which holds the shared part.
    Shared* shared;
    AccessibilitySnapshot::Request request;
    std::stop_source stop;
    SharedOutcome<AccessibilitySnapshot::Result> outcome;

    ~Job() { outcome.fail(std::make_exception_ptr(CancellationError())); }
};

// Answers each read that is still pending at its deadline, on a thread of
// its own that waits for the earliest one.
class ControlReader::AnswerDeadlines {
public:
    AnswerDeadlines() : m_thread([this] { run(); }) {}
    ~AnswerDeadlines()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    AnswerDeadlines(const AnswerDeadlines&) = delete;
    AnswerDeadlines& operator=(const AnswerDeadlines&) = delete;

    void watch(std::stop_source stop, SharedOutcome<AccessibilitySnapshot::Result> outcome)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back({std::chrono::steady_clock::now() + answerTime, std::move(stop), std::move(outcome)});
        }
        m_changed.notify_all();
    }

private:
    struct Pending {
        std::chrono::steady_clock::time_point deadline;
        std::stop_source stop;
        SharedOutcome<AccessibilitySnapshot::Result> outcome;
    };

    // Deadlines come in the order reads were submitted, so the front one is
    // always the earliest.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_ending) {
            if (m_pending.empty()) {
                m_changed.wait(lock);
                continue;
            }
            Pending& front = m_pending.front();
            if (!front.outcome.isComplete()
                && m_changed.wait_until(lock, front.deadline) != std::cv_status::timeout)
                continue;
            Pending expired = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            expired.stop.request_stop();
            expired.outcome.complete(
                AccessibilitySnapshot::Result{{}, false, ObservationControlCaptureReason::readerBusy});
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Pending> m_pending;
    bool m_ending = false;
    std::thread m_thread;
};

ControlReader::ControlReader(
    BackendFactory makeBackend, DesktopFactory makeDesktop, const Clock& clock, std::int32_t ownPID)
    : m_shared(std::make_shared<Shared>(std::move(makeBackend), std::move(makeDesktop), clock, ownPID))
    , m_deadlines(std::make_unique<AnswerDeadlines>())
{
    std::promise<void> finished;
    m_finished = finished.get_future();
    m_thread = std::thread([shared = m_shared, finished = std::move(finished)]() mutable {
        g_main_context_push_thread_default(shared->context);
        g_main_loop_run(shared->loop);
        shared->desktop.reset();
        shared->backend.reset();
        g_main_context_pop_thread_default(shared->context);
        finished.set_value();
    });
}

ControlReader::~ControlReader()
{
    // Asked from inside the loop, so a quit can never come before the run.
    g_main_context_invoke(
        m_shared->context,
        [](void* loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return int(G_SOURCE_REMOVE);
        },
        m_shared->loop);
    m_deadlines.reset();
    if (m_finished.wait_for(endingTime) == std::future_status::ready)
        m_thread.join();
    else
        m_thread.detach();
}

std::unique_ptr<ControlReader> ControlReader::forSession(const Clock& clock)
{
    return std::make_unique<ControlReader>([] { return std::make_unique<AtspiBackend>(); },
        [] { return std::make_unique<XcbDesktop>(); }, clock, static_cast<std::int32_t>(getpid()));
}

TaskHandle<AccessibilitySnapshot::Result> ControlReader::checkedSnapshot(AccessibilitySnapshot::Request request)
{
    auto* job = new Job{m_shared.get(), std::move(request), std::stop_source(), {}};
    TaskHandle<AccessibilitySnapshot::Result> handle(job->stop, job->outcome);
    m_deadlines->watch(job->stop, job->outcome);
    g_main_context_invoke_full(m_shared->context, G_PRIORITY_DEFAULT, &ControlReader::runJob, job,
        [](void* data) { delete static_cast<Job*>(data); });
    return handle;
}

int ControlReader::runJob(void* data)
{
    auto* job = static_cast<Job*>(data);
    Shared& shared = *job->shared;
    // Nothing may unwind into GLib: a failure travels in the outcome.
    Result<AccessibilitySnapshot::Result> result;
    auto read = [&] {
        if (!shared.backend) {
            shared.backend = shared.makeBackend();
            shared.desktop = shared.makeDesktop();
        }
        return AccessibilitySnapshot::checkedSnapshot(
            *shared.backend, *shared.desktop, shared.clock, job->request, job->stop.get_token(), shared.ownPID);
    };
    result.capture(read);
    job->outcome.completeWith([&] { return result.take(); });
    return G_SOURCE_REMOVE;
}

} // namespace skeinwell
