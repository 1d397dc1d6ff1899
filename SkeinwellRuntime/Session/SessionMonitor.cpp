#include "SkeinwellRuntime/Session/SessionMonitor.hpp"

namespace skeinwell {

bool leavesSession(SessionChange change)
{
    switch (change) {
    case SessionChange::willSleep:
    case SessionChange::screensDidSleep:
    case SessionChange::sessionDidResignActive: return true;
    case SessionChange::didWake:
    case SessionChange::screensDidWake:
    case SessionChange::sessionDidBecomeActive: return false;
    }
    return false;
}

} // namespace skeinwell
