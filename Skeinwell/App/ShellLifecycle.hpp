#pragma once

#include <functional>

namespace skeinwell {

class AppModel;

// How the shell ends and restarts the application around the model.
namespace ShellLifecycle {

inline constexpr const char* restartFailedMessage
    = "Could not restart automatically. Quit Tavrin from its menu, then reopen the app.";

// Pauses without recording a user pause (so the next start observes
// again), cancels the running analysis and saves the state.
void prepareToQuit(AppModel& model);

// Prepares to quit, starts the replacement copy with `spawnReplacement`
// and, once it runs, quits with `quit`. When it cannot start, the model
// says so and the application keeps running, paused.
void restart(AppModel& model, const std::function<void()>& spawnReplacement, const std::function<void()>& quit);

} // namespace ShellLifecycle

} // namespace skeinwell
