#pragma once

#include <optional>
#include <string_view>

namespace skeinwell {

class SettingsStore;

// The capture cadence and the user's pause preference: whether observation
// starts at launch, and when the capture timer actually captures.
namespace ObservationPolicy {

// A boolean in the settings; true only after the user paused observation.
inline constexpr std::string_view userPausePreferenceKey = "observationPausedByUser";

// While the user's last input is younger than `activeIdleLimit` seconds the
// screen is captured every second; until `captureIdleLimit` every 15 s; after
// that the user is away and nothing is captured.
inline constexpr double activeIdleLimit = 15;
inline constexpr double captureIdleLimit = 120;
inline constexpr double activeInterval = 1;
inline constexpr double idleInterval = 15;

// True unless the user paused observation; a first launch starts observing.
bool shouldStartOnLaunch(const SettingsStore& settings);
// The user started observation.
void recordStart(SettingsStore& settings);
// Only the user's own pause command passes true. Pauses made by the system
// (quitting, restart, a failed save, an account switch) leave the
// preference alone, so observation resumes at the next launch.
void recordPause(bool userInitiated, SettingsStore& settings);

// Seconds between captures for the time since the last input event; none
// when the user is away or the idle time is unusable.
std::optional<double> interval(double idleSeconds);
// Whether a capture is due, `elapsed` seconds after the last attempt. A click
// in the front application (`hasRecentInteraction`) brings the next capture
// forward to as soon as the click has settled.
bool shouldCapture(double idleSeconds, double elapsed, bool hasRecentInteraction);
// Whether shouldCapture can be true for any idle time: when it cannot, the
// idle time need not be asked for.
bool captureCanBeDue(double elapsed, bool hasRecentInteraction);

} // namespace ObservationPolicy

} // namespace skeinwell
