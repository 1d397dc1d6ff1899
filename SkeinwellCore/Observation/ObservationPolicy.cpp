#include "SkeinwellCore/Observation/ObservationPolicy.hpp"

#include <cmath>

#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"

namespace skeinwell::ObservationPolicy {

bool shouldStartOnLaunch(const SettingsStore& settings)
{
    return !settings.readBool(userPausePreferenceKey).value_or(false);
}

void recordStart(SettingsStore& settings) { settings.writeBool(userPausePreferenceKey, false); }

void recordPause(bool userInitiated, SettingsStore& settings)
{
    if (userInitiated)
        settings.writeBool(userPausePreferenceKey, true);
}

std::optional<double> interval(double idleSeconds)
{
    if (!std::isfinite(idleSeconds) || idleSeconds >= captureIdleLimit)
        return std::nullopt;
    return idleSeconds < activeIdleLimit ? activeInterval : idleInterval;
}

bool shouldCapture(double idleSeconds, double elapsed, bool hasRecentInteraction)
{
    const std::optional<double> due = interval(idleSeconds);
    if (!due)
        return false;
    if (elapsed >= *due)
        return true;
    // The same settling time after which the control under the click may be
    // read: the capture after a click should see what the click changed.
    return hasRecentInteraction && elapsed >= ObservationControlCapturePolicy::minimumPointerAge;
}

bool captureCanBeDue(double elapsed, bool hasRecentInteraction)
{
    static_assert(activeInterval <= idleInterval);
    return elapsed >= activeInterval
        || (hasRecentInteraction && elapsed >= ObservationControlCapturePolicy::minimumPointerAge);
}

} // namespace skeinwell::ObservationPolicy
