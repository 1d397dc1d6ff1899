#include "Skeinwell/App/SkeinwellApp.hpp"

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <variant>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QQuickWindow>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include "Skeinwell/App/AppDelegate.hpp"
#include "Skeinwell/App/QtImageImport.hpp"
#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/ToolIcons.hpp"
#include "SkeinwellCore/BundleInfo.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/HeapPages.hpp"
#include "SkeinwellCore/Concurrency/StallMonitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"
#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"
#include "SkeinwellRuntime/Model/DesktopPlatform.hpp"
#include "SkeinwellRuntime/Session/InstanceActivation.hpp"
#include "SkeinwellRuntime/Session/QSettingsStore.hpp"
#include "SkeinwellRuntime/Session/QtStallMonitor.hpp"

namespace skeinwell::SkeinwellApp {

namespace {

// A relaunched copy waits this long for the one it replaces to exit.
constexpr double relaunchWaitSeconds = 15;
constexpr auto workerShutdownGrace = std::chrono::seconds(5);

// The application, reporting every delivery of an event to the stall
// monitor when one is on.
class MonitoredApplication final : public QApplication {
public:
    MonitoredApplication(int& argc, char** argv, QtStallMonitor* stalls) : QApplication(argc, argv), m_stalls(stalls) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_stalls)
            return QApplication::notify(receiver, event);
        m_stalls->deliveryBegan(receiver, *event);
        const bool handled = QApplication::notify(receiver, event);
        m_stalls->deliveryEnded();
        return handled;
    }

private:
    QtStallMonitor* m_stalls;
};

void noteMilestone(std::string_view name, double wallSeconds)
{
    if (StallMonitor* monitor = StallMonitor::current())
        monitor->noteMilestone(name, wallSeconds);
}

// Start-up ends when the main window first reaches the screen, or at once
// when there is none.
void endStartUpOnFirstFrame(QtStallMonitor& stalls, QQuickWindow* window)
{
    if (!window) {
        stalls.startUpEnded();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&stalls, connection] {
        noteMilestone("first frame", StallMonitor::wallClockSeconds());
        stalls.startUpEnded();
        QObject::disconnect(*connection);
    });
}

// The read of the scope the model will open, from the same settings file
// and storage root the desktop platform gives it.
std::shared_ptr<AppModel::LaunchRead> beginLaunchRead(const DesktopPlatform::Options& options)
{
    const QSettingsStore settings(options.settingsFile);
    return AppModel::beginLaunchRead(AppModel::launchScope(options.bundle, settings, options.storageRoot),
        std::make_shared<SystemClock>());
}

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
// That second start costs as long again as the first up to here, so the
// desktop entry sets the limit itself.
void reexecuteWithThreadLimit(char** argv)
{
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr)
        return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
    // Without a way to run again the engine uses its default; still start.
}

// The tool images installed beside the program (share/tavrin/BrandIcons
// next to its bin folder; the build folder links the same place to the
// sources). None when it is missing: tools are then drawn from icons and
// symbols.
std::optional<std::filesystem::path> installedBrandIconsFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const std::filesystem::path folder = program.parent_path().parent_path() / "share" / "tavrin" / "BrandIcons";
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder;
}

void useToolIconSources()
{
    const std::optional<std::filesystem::path> brandFolder = installedBrandIconsFolder();
    if (brandFolder)
        BrandCatalog::useFolder(*brandFolder);
    ToolIconStore::configure(brandFolder, DesktopEntryIndex::standardFolders());
}

bool hasEnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

StartupServices StartupServices::production()
{
    return StartupServices{
        [] { return AppInstanceLease::productionDirectory(); },
        [](const std::filesystem::path& directory, double waitingUpTo, std::optional<std::int32_t> predecessor) {
            return AppInstanceLease::acquire(directory, waitingUpTo, predecessor);
        },
        [](const std::string& message) { SkeinwellApp::showStartupError(message); },
        [](const std::filesystem::path& directory) { requestInstanceActivation(directory); },
    };
}

std::variant<HeldLease, RefusedLease> takeLease(
    const std::vector<std::string>& arguments, const StartupServices& services)
{
    std::optional<std::int32_t> predecessor;
    std::filesystem::path directory;
    try {
        predecessor = AppInstanceLease::predecessor(arguments);
        directory = services.leaseDirectory();
        if (auto lease = services.acquire(directory, predecessor ? relaunchWaitSeconds : 0, predecessor))
            return HeldLease{std::move(*lease), directory};
    } catch (const std::exception& failure) {
        return RefusedLease{failure.what(), directory};
    }
    if (predecessor)
        return RefusedLease{AppInstanceLease::stillClosingMessage, directory};
    return RefusedLease{std::nullopt, directory};
}

void answerRefusal(const RefusedLease& refusal, const StartupServices& services)
{
    if (refusal.alert)
        services.showStartupError(*refusal.alert);
    else
        services.activateRunningCopy(refusal.directory);
}

void showStartupError(const std::string& message)
{
    QMessageBox alert;
    alert.setPalette(ShellEngine::widgetPalette());
    alert.setWindowTitle(QStringLiteral("Tavrin"));
    alert.setText(QString::fromUtf8(startupErrorTitle));
    alert.setInformativeText(QString::fromStdString(message));
    alert.setStandardButtons(QMessageBox::Ok);
    alert.exec();
}

int main(int argc, char** argv)
{
    const double mainEntered = StallMonitor::wallClockSeconds();
    HeapPages::reserveInNewThreadHeaps();
    // Blocked before any thread exists, so every thread inherits the mask
    // and the signals arrive only through the descriptor below.
    const sigset_t terminationSignals = tavrinTerminationSignals();
    pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);
    reexecuteWithThreadLimit(argv);

    const std::vector<std::string> arguments(argv, argv + argc);
    // X11 unless the caller chose a platform; Qt's X11 plugin aborts the
    // process without a display, so that is said first.
    const bool platformChosen = hasEnvironmentValue("QT_QPA_PLATFORM");
    if (!platformChosen && !hasEnvironmentValue("DISPLAY")) {
        std::cerr << noDisplayMessage << std::endl;
        return 1;
    }
    const std::unique_ptr<QtStallMonitor> stalls = QtStallMonitor::fromEnvironment();
    noteMilestone("main", mainEntered);

    // The history's read is the longest part of a start: it begins as soon
    // as this copy holds the lease and runs while the window is built. The
    // readers' numbers follow LC_NUMERIC, so the locale the application
    // object sets is set first, before that thread exists; the object's own
    // call then sets the same again (it changes LC_CTYPE alone, and only
    // for a locale that is not UTF-8, which no reader consults).
    setlocale(LC_ALL, "");
    const StartupServices services = StartupServices::production();
    DesktopPlatform::Options desktopOptions;
    const std::variant<HeldLease, RefusedLease> lease = takeLease(arguments, services);
    std::shared_ptr<AppModel::LaunchRead> launchRead;
    if (std::holds_alternative<HeldLease>(lease)) {
        noteMilestone("lease taken", StallMonitor::wallClockSeconds());
        launchRead = beginLaunchRead(desktopOptions);
    }

    std::vector<char*> qtArguments(argv, argv + argc);
    static char platformOption[] = "-platform";
    static char x11Platform[] = "xcb";
    if (!platformChosen) {
        qtArguments.push_back(platformOption);
        qtArguments.push_back(x11Platform);
    }
    qtArguments.push_back(nullptr);
    int qtArgumentCount = static_cast<int>(qtArguments.size()) - 1;

    QApplication::setApplicationName(QString::fromLatin1(BundleInfo::identifier));
    QApplication::setDesktopFileName(QString::fromLatin1(BundleInfo::identifier));
    MonitoredApplication application(qtArgumentCount, qtArguments.data(), stalls.get());
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    noteMilestone("application made", StallMonitor::wallClockSeconds());
    useToolIconSources();

    // The signals are served from here on: a start-up alert runs an event
    // loop of its own, and with nobody at the screen it would otherwise keep
    // the process for good. Until the model runs, a signal ends every event
    // loop and start-up stops; afterwards it quits the application.
    const int signals = signalfd(-1, &terminationSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    std::function<void()> onTermination = [] { QCoreApplication::exit(0); };
    QSocketNotifier terminationNotifier(signals, QSocketNotifier::Read);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &application, [&] {
        signalfd_siginfo received{};
        while (read(signals, &received, sizeof received) == sizeof received) {
        }
        terminationNotifier.setEnabled(false);
        onTermination();
    });

    if (const auto* refused = std::get_if<RefusedLease>(&lease)) {
        answerRefusal(*refused, services);
        close(signals);
        return 0;
    }
    InstanceActivationServer activation;
    activation.listen(std::get<HeldLease>(lease).directory);

    DesktopPlatform desktop(std::move(desktopOptions));
    const QtImageImport imageImport;
    AppModel::Platform platform = desktop.platform();
    platform.imageImport = &imageImport;
    AppModel::Options options;
    options.launchRead = std::move(launchRead);
    AppDelegate delegate(AppDelegate::Environment{
        platform,
        nullptr,
        std::move(options),
        DashboardModelAccess::ofModel(),
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        [] { AppInstanceLease::relaunch(); },
        [] { QCoreApplication::quit(); },
    });
    QObject::connect(&activation, &InstanceActivationServer::activationRequested, &delegate, &AppDelegate::openWindow);

    onTermination = [&] { delegate.quit(); };

    if (stalls)
        stalls->workBegan("launch");
    delegate.applicationDidFinishLaunching();
    if (stalls) {
        stalls->workEnded();
        endStartUpOnFirstFrame(*stalls, delegate.window());
    }
    application.exec();
    platform.workers.shutdown(std::chrono::steady_clock::now() + workerShutdownGrace);
    close(signals);
    return 0;
}

} // namespace skeinwell::SkeinwellApp
