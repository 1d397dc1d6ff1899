#include "SkeinwellRuntime/Session/AppInstanceLease.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Files/StorageRoot.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Session/ProcessSpawn.hpp"

namespace skeinwell {

namespace {

using LeaseFailure = AppInstanceLease::Failure;

constexpr double leasePause = 0.02;

// Read at start-up: after an upgrade replaces the installed file, the link
// names the deleted original, which is no longer the program to start.
std::optional<std::filesystem::path> readOwnProgram()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

const std::optional<std::filesystem::path> leaseOwnProgram = readOwnProgram();

// A 32-bit signed decimal: an optional sign, then one or more digits and
// nothing else.
std::optional<std::int32_t> parseLeasePID(const std::string& text)
{
    std::size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        position = 1;
    }
    if (position == text.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const char digit = text[position];
        if (digit < '0' || digit > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > std::int64_t {1} << 31)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool isValidLeasePredecessor(std::int32_t pid) { return pid >= 1 && pid != getpid(); }

// Waits until the predecessor is gone; false when it is still there at the
// deadline. A process of another user answers EPERM: it exists.
bool awaitPredecessorExit(pid_t predecessor, double deadline, const Clock& clock)
{
    while (true) {
        if (::kill(predecessor, 0) != 0) {
            if (errno == ESRCH)
                return true;
            if (errno != EPERM)
                throw LeaseFailure(LeaseFailure::Kind::invalidRelaunch);
        }
        if (clock.uptime() >= deadline)
            return false;
        clock.sleepFor(leasePause, {});
    }
}

enum class LockAttempt { taken, busy };

// Opens the lock file and takes the lock without blocking. The file is
// never followed through a link (ELOOP) and never blocks on open.
LockAttempt tryLockLeaseFile(const std::filesystem::path& path, int& descriptor)
{
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EWOULDBLOCK || errno == EINTR)
            return LockAttempt::busy;
        throw LeaseFailure(LeaseFailure::Kind::unavailable);
    }
    // flock, not fcntl locks: those belong to the process, so a second
    // acquire in this process would succeed, and closing any descriptor of
    // the file would drop them.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        descriptor = -1;
        if (error == EWOULDBLOCK || error == EINTR)
            return LockAttempt::busy;
        throw LeaseFailure(LeaseFailure::Kind::unavailable);
    }
    return LockAttempt::taken;
}

bool isSafeLeaseFile(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid()
        && info.st_nlink == 1 && ::fchmod(descriptor, 0600) == 0;
}

} // namespace

const char* AppInstanceLease::Failure::what() const noexcept
{
    switch (m_kind) {
    case Kind::unsafeLocation:
    case Kind::unavailable:
        return "Tavrin couldn’t safely open its local files. Please restart your computer and try again.";
    case Kind::invalidRelaunch:
        break;
    }
    return "Tavrin couldn’t restart safely. Please quit it, then reopen it from your applications menu.";
}

AppInstanceLease::AppInstanceLease(AppInstanceLease&& other) noexcept : m_descriptor(other.m_descriptor)
{
    other.m_descriptor = -1;
}

AppInstanceLease::~AppInstanceLease()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::filesystem::path AppInstanceLease::productionDirectory() { return storageRoot(LocalFiles()); }

std::optional<std::int32_t> AppInstanceLease::predecessor(const std::vector<std::string>& arguments)
{
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] != relaunchArgument)
            continue;
        if (found)
            throw Failure(Failure::Kind::invalidRelaunch);
        found = index;
    }
    if (!found)
        return std::nullopt;
    if (*found + 1 >= arguments.size())
        throw Failure(Failure::Kind::invalidRelaunch);
    const std::optional<std::int32_t> pid = parseLeasePID(arguments[*found + 1]);
    if (!pid || !isValidLeasePredecessor(*pid))
        throw Failure(Failure::Kind::invalidRelaunch);
    return pid;
}

std::optional<AppInstanceLease> AppInstanceLease::acquire(const std::filesystem::path& directory,
    double waitingUpTo, std::optional<std::int32_t> predecessorPID, const Clock& clock)
{
    if (!(waitingUpTo >= 0 && waitingUpTo <= longestWait))
        throw Failure(Failure::Kind::invalidRelaunch);
    if (predecessorPID && !isValidLeasePredecessor(*predecessorPID))
        throw Failure(Failure::Kind::invalidRelaunch);
    // One deadline covers both waits.
    const double deadline = clock.uptime() + waitingUpTo;
    if (predecessorPID && !awaitPredecessorExit(*predecessorPID, deadline, clock))
        return std::nullopt;

    const LocalFiles files;
    files.createDirectories(directory);
    const FileStatus root = files.status(directory);
    if (root.kind != FileKind::directory || root.owner != getuid())
        throw Failure(Failure::Kind::unsafeLocation);

    const std::filesystem::path path = directory / filename;
    int descriptor = -1;
    while (tryLockLeaseFile(path, descriptor) == LockAttempt::busy) {
        if (clock.uptime() >= deadline)
            return std::nullopt;
        clock.sleepFor(leasePause, {});
    }
    AppInstanceLease lease(descriptor);
    if (!isSafeLeaseFile(descriptor))
        throw Failure(Failure::Kind::unsafeLocation);
    return lease;
}

std::optional<AppInstanceLease> AppInstanceLease::acquire(
    const std::filesystem::path& directory, double waitingUpTo, std::optional<std::int32_t> predecessorPID)
{
    return acquire(directory, waitingUpTo, predecessorPID, SystemClock());
}

std::vector<std::string> AppInstanceLease::relaunchCommand(const std::filesystem::path& program, pid_t ownPID)
{
    return {program.string(), relaunchArgument, Text::decimal(ownPID)};
}

pid_t AppInstanceLease::relaunch()
{
    if (!leaseOwnProgram)
        throw Failure(Failure::Kind::invalidRelaunch);
    // An argument vector, never a shell; the new copy starts with a clean
    // signal mask, not with the signals this one blocks for itself.
    const std::optional<pid_t> child = ProcessSpawn::spawnProgram(relaunchCommand(*leaseOwnProgram, getpid()));
    if (!child)
        throw Failure(Failure::Kind::invalidRelaunch);
    return *child;
}

} // namespace skeinwell
