#include "SkeinwellRuntime/Session/QtMainExecutor.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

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

// Runs on the GUI thread. A precise timer: the default coarse one may move
// a 0.45 s delay by 5 %. A cancelled timer is deleted at its next firing.
void startTimer(QObject* context, std::chrono::milliseconds interval, bool repeating,
    std::shared_ptr<TimerControl> control, std::shared_ptr<Closure> closure)
{
    auto* timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, control, closure] {
        if (!control->runUnlessCancelled(*closure) || !repeating)
            timer->deleteLater();
    });
    timer->start();
}

} // namespace

QtMainExecutor::QtMainExecutor() : m_thread(QThread::currentThread()), m_context(new QObject) {}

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
    auto shared = std::make_shared<Closure>(std::move(closure));
    const auto interval = toInterval(seconds);
    if (isCurrent()) {
        std::lock_guard lock(m_mutex);
        if (m_context != nullptr)
            startTimer(m_context, interval, repeating, control, std::move(shared));
        return TimerHandle(control);
    }
    // A QTimer belongs to the thread that creates it: create it over there.
    post([this, interval, repeating, control, shared]() mutable {
        if (QObject* target = context())
            startTimer(target, interval, repeating, std::move(control), std::move(shared));
    });
    return TimerHandle(control);
}

bool QtMainExecutor::isCurrent() const { return QThread::currentThread() == m_thread; }

QObject* QtMainExecutor::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

void QtMainExecutor::shutdown()
{
    QObject* context = nullptr;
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
