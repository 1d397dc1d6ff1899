#include "SkeinwellRuntime/Capture/CaptureDiagnostics.hpp"

#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

#include "SkeinwellCore/BundleInfo.hpp"

namespace skeinwell {

void SystemCaptureLog::write(std::string_view line)
{
    static std::once_flag opened;
    static bool journal = false;
    std::call_once(opened, [] {
        journal = access("/dev/log", W_OK) == 0;
        if (journal)
            openlog(BundleInfo::identifier, LOG_PID, LOG_USER);
    });
    const int length = static_cast<int>(line.size());
    if (journal)
        syslog(LOG_NOTICE, "[Capture] %.*s", length, line.data());
    else
        std::fprintf(stderr, "%s [Capture] %.*s\n", BundleInfo::identifier, length, line.data());
}

void CaptureDiagnostics::skipped(std::string_view reason, CaptureLog& log)
{
    if (reason != lastSkipReason)
        log.write("Capture skipped: " + std::string(reason));
    lastSkipReason = reason;
}

void CaptureDiagnostics::recordControlHealth(
    ObservationControlCaptureReason reason, std::size_t controls, bool exactPixels, CaptureLog& log)
{
    controlHealth.record(reason, controls, exactPixels);
    const std::string raw(rawValue(reason));
    if (raw != lastControlDiagnostic || controlHealth.snapshots % CaptureRules::controlHealthLogInterval == 0)
        log.write("App controls: " + raw + ". " + controlHealth.summary());
    lastControlDiagnostic = raw;
}

void CaptureDiagnostics::recordEmptyText(std::string_view line, CaptureLog& log)
{
    if (line == lastEmptyDiagnostic)
        return;
    log.write(line);
    lastEmptyDiagnostic = line;
}

} // namespace skeinwell
