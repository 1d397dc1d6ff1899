#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QEvent>

#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"

class QObject;

namespace skeinwell {

// The stall monitor of the running application. The application reports
// every event it delivers; an outermost delivery is one pass of the GUI
// thread's event loop over that event, named by the labelled task that took
// longest in it, or else by the event's kind and receiver ("Timer on
// QTimer"). The report is replaced after every stall and when the monitor
// goes, so a process that is killed leaves its last one. While it lives it
// is the current monitor that labelled tasks report to.
class QtStallMonitor {
public:
    // Turns the monitor on; its value is the report's path.
    static constexpr const char* reportVariable = "TAVRIN_STALL_REPORT";

    explicit QtStallMonitor(std::filesystem::path report, std::function<StallMonitor::Moment()> now = StallMonitor::now);
    ~QtStallMonitor();
    QtStallMonitor(const QtStallMonitor&) = delete;
    QtStallMonitor& operator=(const QtStallMonitor&) = delete;

    // The monitor the environment asks for, or none.
    static std::unique_ptr<QtStallMonitor> fromEnvironment();

    // Around one delivery of `event` to `receiver`; deliveries inside it
    // belong to its pass.
    void deliveryBegan(const QObject* receiver, const QEvent& event);
    void deliveryEnded();
    // Work the application runs outside its event loop (the launch, before
    // the loop starts), as a pass of its own named `activity`.
    void workBegan(std::string_view activity);
    void workEnded() { deliveryEnded(); }
    void startUpEnded() { m_monitor.startUpEnded(); }

    const StallMonitor& monitor() const { return m_monitor; }

private:
    void writeReport() const;

    std::filesystem::path m_report;
    std::function<StallMonitor::Moment()> m_now;
    StallMonitor m_monitor;
    LocalFiles m_files;
    int m_depth = 0;
    // Taken when the delivery begins: it may delete its receiver.
    const char* m_receiverClass = "";
    QEvent::Type m_eventType = QEvent::None;
    std::string m_work; // names a pass outside the loop
};

} // namespace skeinwell
