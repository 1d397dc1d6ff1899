#include "SkeinwellRuntime/Session/ProcessSpawn.hpp"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace skeinwell {

namespace {

// posix_spawn's attributes, released however the spawn ends.
class SpawnAttributes {
public:
    SpawnAttributes() { m_valid = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes()
    {
        if (m_valid)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // An empty mask and default handling of the signals a parent may block
    // or catch for itself.
    bool prepare()
    {
        if (!m_valid)
            return false;
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
            sigaddset(&defaults, signal);
        return posix_spawnattr_setsigmask(&m_attributes, &empty) == 0
            && posix_spawnattr_setsigdefault(&m_attributes, &defaults) == 0
            && posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    bool m_valid = false;
};

std::optional<pid_t> spawnWith(const std::vector<std::string>& arguments, bool searchPath)
{
    if (arguments.empty())
        return std::nullopt;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnAttributes attributes;
    if (!attributes.prepare())
        return std::nullopt;
    pid_t pid = 0;
    const int failure = searchPath ? posix_spawnp(&pid, argv[0], nullptr, attributes.get(), argv.data(), environ)
                                   : posix_spawn(&pid, argv[0], nullptr, attributes.get(), argv.data(), environ);
    if (failure != 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::optional<pid_t> ProcessSpawn::spawn(const std::vector<std::string>& arguments)
{
    return spawnWith(arguments, true);
}

std::optional<pid_t> ProcessSpawn::spawnProgram(const std::vector<std::string>& arguments)
{
    return spawnWith(arguments, false);
}

bool ProcessSpawn::spawnDetached(const std::vector<std::string>& arguments, std::function<void(bool)> ended)
{
    const std::optional<pid_t> pid = spawn(arguments);
    if (!pid) {
        if (ended)
            ended(false);
        return false;
    }
    std::thread([child = *pid, ended = std::move(ended)] {
        int status = 0;
        pid_t waited = 0;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (ended)
            ended(waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    return true;
}

void ProcessSpawn::openFolder(const std::filesystem::path& folder, std::function<void(bool)> opened)
{
    spawnDetached({"xdg-open", folder.string()}, std::move(opened));
}

} // namespace skeinwell
