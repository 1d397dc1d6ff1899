#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "SkeinwellRuntime/Session/AppInstanceLease.hpp"

namespace skeinwell {

// Tavrin's start: one running copy per user, then the shell.
namespace SkeinwellApp {

// The title of the start-up alert.
inline constexpr const char* startupErrorTitle = "Tavrin couldn’t open";
// Said on stderr when there is no X display to open windows on.
inline constexpr const char* noDisplayMessage
    = "tavrin: no X display (DISPLAY is not set); start it from an X11 desktop session.";

// What the start uses of the lease and the desktop, so tests can stand in.
struct StartupServices {
    std::function<std::filesystem::path()> leaseDirectory;
    std::function<std::optional<AppInstanceLease>(
        const std::filesystem::path& directory, double waitingUpTo, std::optional<std::int32_t> predecessor)>
        acquire;
    // Shows the alert and returns once the owner dismissed it.
    std::function<void(const std::string& message)> showStartupError;
    // Asks the copy that runs to show itself.
    std::function<void(const std::filesystem::path& leaseDirectory)> activateRunningCopy;

    // The real lease, alert and activation.
    static StartupServices production();
};

struct HeldLease {
    AppInstanceLease lease;
    std::filesystem::path directory;
};

// Why this copy must not run, and what the owner is shown for it.
struct RefusedLease {
    // The alert's text (a bad relaunch argument, a lease or folder failure,
    // a relaunch that found its predecessor still running); none: another
    // copy runs and is asked to show itself.
    std::optional<std::string> alert;
    std::filesystem::path directory;
};

// The lease of this copy, or why it must not run. Shows nothing, so it can
// come before the Qt application: the history's read may begin as soon as
// the lease is held. `arguments` is the whole command line, program first.
std::variant<HeldLease, RefusedLease> takeLease(
    const std::vector<std::string>& arguments, const StartupServices& services);

// Shows the alert of a refused start, or asks the running copy to show
// itself; needs the Qt application.
void answerRefusal(const RefusedLease& refusal, const StartupServices& services);

// The modal alert of a start that cannot go on.
void showStartupError(const std::string& message);

// The whole program; its exit status.
int main(int argc, char** argv);

} // namespace SkeinwellApp

} // namespace skeinwell
