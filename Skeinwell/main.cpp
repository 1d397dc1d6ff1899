// Tavrin's entry point. Until the shell brings its tray icon and window, the
// application runs without a window: it takes the single-instance lease,
// opens the history scope, starts observing when the owner allowed it, and
// reports what it does on stderr.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "SkeinwellCore/BundleInfo.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellRuntime/AppInstanceLease.hpp"
#include "SkeinwellRuntime/AppModel.hpp"
#include "SkeinwellRuntime/DesktopPlatform.hpp"
#include "SkeinwellRuntime/InstanceActivation.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace {

using namespace skeinwell;

constexpr const char* observingLine = "Tavrin is observing this X11 session. Press Ctrl+C to stop.";
// A relaunched copy waits this long for the one it replaces to exit.
constexpr double relaunchWaitSeconds = 15;
constexpr auto workerShutdownGrace = std::chrono::seconds(5);

sigset_t tavrinTerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The text recognition engine reads its thread limit when its library
// loads, before main runs, so a start without it runs again with it set.
void reexecuteWithThreadLimit(char** argv)
{
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr)
        return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
    // Without a way to run again the engine uses its default; still start.
}

void reportLine(const std::string& line)
{
    std::cerr << line << std::endl;
}

// The lease of this copy, or none when the application must not start
// (after telling the owner why, or asking the running copy to show itself).
std::optional<AppInstanceLease> takeInstanceLease(const std::filesystem::path& root, const std::vector<std::string>& arguments)
{
    try {
        const auto predecessor = AppInstanceLease::predecessor(arguments);
        auto lease = AppInstanceLease::acquire(root, predecessor ? relaunchWaitSeconds : 0, predecessor);
        if (!lease) {
            if (predecessor)
                reportLine(AppInstanceLease::stillClosingMessage);
            else
                requestInstanceActivation(root);
        }
        return lease;
    } catch (const std::exception& failure) {
        reportLine(failure.what());
        return std::nullopt;
    }
}

// The scope of this build's service, opened and loaded. A scope that does
// not load is still given to the model: it refuses writes, so nothing on
// disk is replaced.
std::shared_ptr<LocalStore> openHistoryScope(const BundleInfo& bundle)
{
    std::optional<std::string> serviceURL;
    if (bundle.aiServiceURL && !bundle.aiServiceURL->empty())
        serviceURL = std::string(*bundle.aiServiceURL);
    std::shared_ptr<LocalStore> store;
    try {
        store = LocalStore::open(serviceURL, std::nullopt, std::nullopt, std::make_shared<SystemClock>());
        store->load();
    } catch (const std::exception& failure) {
        reportLine(std::string("Could not load local history: ") + failure.what());
    }
    return store;
}

// Without a window, the terminal is where the owner sees what happens.
void reportModelChanges(AppModel& model)
{
    QObject::connect(&model, &AppModel::isWatchingChanged, [](bool watching) {
        if (watching)
            reportLine(observingLine);
    });
    QObject::connect(&model, &AppModel::statusChanged, [&model] { reportLine(model.status()); });
    QObject::connect(&model, &AppModel::errorChanged, [&model] {
        if (model.error())
            reportLine(*model.error());
    });
    QObject::connect(&model, &AppModel::permissionDetailChanged, [&model] { reportLine(model.permissionDetail()); });
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread exists, so every thread inherits the mask
    // and the signals arrive only through the descriptor below.
    const sigset_t terminationSignals = tavrinTerminationSignals();
    pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);
    reexecuteWithThreadLimit(argv);

    QCoreApplication application(argc, argv);
    const std::vector<std::string> arguments(argv, argv + argc);

    std::filesystem::path root;
    try {
        root = AppInstanceLease::productionDirectory();
    } catch (const std::exception& failure) {
        reportLine(failure.what());
        return 0;
    }
    const auto lease = takeInstanceLease(root, arguments);
    if (!lease)
        return 0;
    InstanceActivationServer activation;
    activation.listen(root);

    DesktopPlatform desktop({});
    AppModel::Platform platform = desktop.platform();
    AppModel model(platform, openHistoryScope(platform.bundle), AppModel::Options{});
    reportModelChanges(model);

    const int signals = signalfd(-1, &terminationSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier terminationNotifier(signals, QSocketNotifier::Read);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo received{};
        while (read(signals, &received, sizeof received) == sizeof received) {
        }
        terminationNotifier.setEnabled(false);
        model.pause(false);
        model.cancelAnalysis();
        model.persist();
        platform.workers.shutdown(std::chrono::steady_clock::now() + workerShutdownGrace);
        QCoreApplication::quit();
    });

    model.startOnLaunch();
    application.exec();
    close(signals);
    return 0;
}
