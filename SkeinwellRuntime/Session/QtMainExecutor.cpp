#include "SkeinwellRuntime/Session/QtMainExecutor.hpp"

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

namespace skeinwell {

namespace {

std::chrono::milliseconds toInterval(double seconds)
{
    return std::chrono::milliseconds(seconds > 0 ? std::llround(seconds * 1000) : 0);
}

// Qt wants copyable functors; the closure may own move-only values.
auto sharedInvocation(Closure closure)
{
    return [closure = std::make_shared<Closure>(std::move(closure))] { (*closure)(); };
}

} // namespace

// The GUI-thread object that queued closures and timers hang off. Its timers
// are Qt timers of its own rather than a QTimer each: a fired QTimer has to
// be deleted later, which posts an event and so costs the GUI thread another
// pass of its event loop (another wake-up) for every timer that fires.
class QtMainExecutor::Context final : public QObject {
public:
    // Runs on the GUI thread. A precise timer: the default coarse one may
    // move a 0.45 s delay by 5 %. A timer cancelled on the GUI thread ends at
    // once: a model that moves a deadline cancels and starts a timer on every
    // capture, and each cancelled one left to its due time would wake the
    // thread for nothing. One cancelled elsewhere ends at its next firing.
    void start(std::chrono::milliseconds interval, bool repeating, std::shared_ptr<TimerControl> control,
        std::shared_ptr<Closure> closure)
    {
        if (control->isCancelled())
            return;
        const int id = startTimer(interval, Qt::PreciseTimer);
        if (id == 0)
            return;
        control->setRelease([context = QPointer<Context>(this), guiThread = thread(), id, timer = control.get()] {
            if (QThread::currentThread() == guiThread && context)
                context->endCancelled(id, timer);
        });
        m_timers.emplace(id, Timer{repeating, std::move(control), std::move(closure)});
    }

    std::size_t runningTimers() const { return m_timers.size(); }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        const auto found = m_timers.find(event->timerId());
        if (found == m_timers.end())
            return;
        // A single-shot timer is gone before its closure runs, which may
        // start timers or shut the executor down (deleting this object).
        const Timer timer = found->second;
        if (!timer.repeating)
            end(found);
        if (!timer.control->runUnlessCancelled(*timer.closure) && timer.repeating)
            endCancelled(event->timerId(), timer.control.get());
    }

private:
    struct Timer {
        bool repeating = false;
        std::shared_ptr<TimerControl> control;
        std::shared_ptr<Closure> closure;
    };

    void end(std::unordered_map<int, Timer>::iterator timer)
    {
        killTimer(timer->first);
        m_timers.erase(timer);
    }

    // Ends timer `id` if it is still the one `control` belongs to.
    void endCancelled(int id, const TimerControl* control)
    {
        const auto found = m_timers.find(id);
        if (found != m_timers.end() && found->second.control.get() == control)
            end(found);
    }

    std::unordered_map<int, Timer> m_timers;
};

QtMainExecutor::QtMainExecutor() : m_thread(QThread::currentThread()), m_context(new Context) {}

QtMainExecutor::~QtMainExecutor() { shutdown(); }

void QtMainExecutor::post(Closure closure)
{
    std::unique_lock lock(m_mutex);
    if (m_context == nullptr) {
        lock.unlock(); // the dropped closure is destroyed outside the lock
        return;
    }
    // Queued invocations on one receiver are delivered in posting order.
    QMetaObject::invokeMethod(m_context, sharedInvocation(std::move(closure)), Qt::QueuedConnection);
}

TimerHandle QtMainExecutor::postAfter(double seconds, Closure closure)
{
    return addTimer(seconds, false, std::move(closure));
}

TimerHandle QtMainExecutor::postEvery(double seconds, Closure closure)
{
    return addTimer(seconds, true, std::move(closure));
}

TimerHandle QtMainExecutor::addTimer(double seconds, bool repeating, Closure closure)
{
    auto control = std::make_shared<TimerControl>();
    auto start = [this, interval = toInterval(seconds), repeating, control,
                     shared = std::make_shared<Closure>(std::move(closure))]() mutable {
        std::lock_guard lock(m_mutex);
        if (m_context != nullptr)
            m_context->start(interval, repeating, std::move(control), std::move(shared));
    };
    // A Qt timer belongs to the thread that starts it: start it over there.
    if (isCurrent())
        start();
    else
        post(std::move(start));
    return TimerHandle(control);
}

bool QtMainExecutor::isCurrent() const { return QThread::currentThread() == m_thread; }

QObject* QtMainExecutor::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

std::size_t QtMainExecutor::runningTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_context != nullptr ? m_context->runningTimers() : 0;
}

void QtMainExecutor::shutdown()
{
    Context* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        context = std::exchange(m_context, nullptr);
    }
    if (context == nullptr)
        return;
    // Deleting the receiver discards its queued invocations and timers.
    if (isCurrent())
        delete context;
    else
        context->deleteLater();
}

} // namespace skeinwell
