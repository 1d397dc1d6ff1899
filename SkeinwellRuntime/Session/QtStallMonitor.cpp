#include "SkeinwellRuntime/Session/QtStallMonitor.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <QMetaEnum>
#include <QObject>

namespace skeinwell {

namespace {

std::string eventName(QEvent::Type type)
{
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return name ? std::string(name) : "event " + std::to_string(static_cast<int>(type));
}

} // namespace

QtStallMonitor::QtStallMonitor(std::filesystem::path report, std::function<StallMonitor::Moment()> now)
    : m_report(std::move(report)), m_now(std::move(now))
{
    StallMonitor::setCurrent(&m_monitor);
}

QtStallMonitor::~QtStallMonitor()
{
    if (StallMonitor::current() == &m_monitor)
        StallMonitor::setCurrent(nullptr);
    writeReport();
}

std::unique_ptr<QtStallMonitor> QtStallMonitor::fromEnvironment()
{
    const char* report = std::getenv(reportVariable);
    if (!report || !*report)
        return nullptr;
    return std::make_unique<QtStallMonitor>(report);
}

void QtStallMonitor::deliveryBegan(const QObject* receiver, const QEvent& event)
{
    if (m_depth++ > 0)
        return;
    m_receiverClass = receiver ? receiver->metaObject()->className() : "nothing";
    m_eventType = event.type();
    m_work.clear();
    m_monitor.passBegan(m_now());
}

void QtStallMonitor::workBegan(std::string_view activity)
{
    if (m_depth++ > 0)
        return;
    m_work = activity;
    m_monitor.passBegan(m_now());
}

void QtStallMonitor::deliveryEnded()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    const StallMonitor::Moment now = m_now();
    if (m_monitor.wouldStall(now.seconds))
        m_monitor.setActivity(m_work.empty() ? eventName(m_eventType) + " on " + m_receiverClass : m_work);
    const bool stalled = m_monitor.passEnded(now);
    if (m_monitor.takeNewMilestone() || stalled)
        writeReport();
}

// A report that cannot be written must not end the application it watches.
// Nor may it wait on the disk: it is written on the thread it watches.
void QtStallMonitor::writeReport() const
{
    try {
        m_files.replaceWithoutSync(m_report, m_monitor.report());
    } catch (const std::exception&) {
        std::cerr << "tavrin: the stall report could not be written\n";
    }
}

} // namespace skeinwell
