#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace skeinwell {

class Clock;

// At most one running copy per user: an exclusive lock on an empty file in
// the storage root, held from start-up until the process exits. It also
// carries the command line of a relaunch: the restarting copy starts a new
// one with the relaunch argument and its own pid, and the new copy waits for
// the old one to be gone before it takes the lease.
class AppInstanceLease {
public:
    // Why there is no lease and the application must not start; what() is
    // the sentence shown to the user.
    class Failure : public std::exception {
    public:
        enum class Kind { unsafeLocation, unavailable, invalidRelaunch };

        explicit Failure(Kind kind) : m_kind(kind) {}
        Kind kind() const noexcept { return m_kind; }
        const char* what() const noexcept override;
        bool operator==(const Failure& other) const noexcept { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
    };

    static constexpr const char* filename = ".tavrin-instance.lock";
    static constexpr const char* relaunchArgument = "--tavrin-relaunch-after";
    // The longest wait a caller may ask for, in seconds.
    static constexpr double longestWait = 30;
    // What the entry point shows when a relaunched copy gets no lease.
    static constexpr const char* stillClosingMessage
        = "Tavrin is still closing. Please reopen it from your applications menu in a moment.";

    AppInstanceLease(AppInstanceLease&& other) noexcept;
    AppInstanceLease& operator=(AppInstanceLease&&) = delete;
    AppInstanceLease(const AppInstanceLease&) = delete;
    // Closing the descriptor releases the lock; the file stays.
    ~AppInstanceLease();

    int descriptor() const { return m_descriptor; }

    // The storage root ($XDG_DATA_HOME/Skeinwell); creates the data folder
    // when missing. Throws the file layer's FileError.
    static std::filesystem::path productionDirectory();
    // The pid of the copy that asked for this relaunch, or none for an
    // ordinary launch. `arguments` is the whole command line, program first.
    // Throws Failure invalidRelaunch for a malformed relaunch.
    static std::optional<std::int32_t> predecessor(const std::vector<std::string>& arguments);
    // Takes the lease in `directory`, waiting at most `waitingUpTo` seconds
    // (0…30) in all for `predecessorPID` to exit and for the lock to be free.
    // None when another copy holds the lock or the predecessor is still
    // there at the deadline; with 0 s that answer comes without sleeping.
    // Throws Failure or the file layer's FileError. Waits and deadlines are
    // read from `clock`; the probe and the lock are real.
    static std::optional<AppInstanceLease> acquire(const std::filesystem::path& directory, double waitingUpTo,
        std::optional<std::int32_t> predecessorPID, const Clock& clock);
    static std::optional<AppInstanceLease> acquire(
        const std::filesystem::path& directory, double waitingUpTo = 0, std::optional<std::int32_t> predecessorPID = {});

    // The argument vector that starts a new copy of `program` to follow
    // the process `ownPID`.
    static std::vector<std::string> relaunchCommand(const std::filesystem::path& program, pid_t ownPID);
    // Starts a new copy of this program (the file this process was started
    // from, read once at start-up) that waits for this process; the caller
    // then quits. Returns the new process's pid. Throws Failure
    // invalidRelaunch when it cannot be started.
    static pid_t relaunch();

private:
    explicit AppInstanceLease(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
};

} // namespace skeinwell
