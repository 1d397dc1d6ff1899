#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "tests/Doubles/FakeDesktop.hpp"
#include "tests/Doubles/FakeSessionMonitor.hpp"
#include "tests/Doubles/FakeTextRecognizer.hpp"
#include "SkeinwellRuntime/Capture/WorkInteractionMonitor.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/Support/CaptureFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/InMemoryKeyring.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ScriptedClickSource.hpp"
#include "tests/Support/ScriptedTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell::fixtures {

// Holds every thread that passes it, from construction until open(); the
// copies of a gate are one gate.
class ThreadGate {
public:
    void pass() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->opened.wait(lock, [&] { return m_state->open; });
    }
    void open() const
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->opened.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Holds a store's queue from construction until open(), so that file work
// queued behind it (a model's load of the history) stays in flight.
class StorageQueueGate {
public:
    explicit StorageQueueGate(LocalStore& store)
    {
        store.enqueueOnStorageQueue([gate = m_gate] { gate.pass(); });
    }
    ~StorageQueueGate() { open(); }
    StorageQueueGate(const StorageQueueGate&) = delete;
    StorageQueueGate& operator=(const StorageQueueGate&) = delete;

    void open() { m_gate.open(); }

private:
    ThreadGate m_gate;
};

// The model's whole platform on fakes, with the test's thread as the GUI
// thread on virtual time: a work application in front with one window of
// text, input 5 s ago, accessibility not trusted, and a scope store in a
// temporary folder that is open and writable.
class AppModelPlatform {
public:
    static constexpr std::int32_t workPID = 4242;
    static constexpr std::int32_t otherPID = 5353;
    static constexpr std::uint32_t workWindow = 31;

    AppModelPlatform()
    {
        desktop.setFrontApplication(FrontApplication{workPID, "Ledger", "org.example.ledger"});
        desktop.setWindows({DesktopWindow{.windowNumber = workWindow,
            .ownerPID = workPID,
            .layer = DesktopWindow::normalLayer,
            .frame = {100, 100, 900, 700},
            .title = "Invoices",
            .decoratedFrame = std::nullopt}});
        desktop.setWindowImage(workWindow, filled(900, 700, {240, 240, 240, 255}));
        desktop.setSecondsSinceLastInput(5);
        recognizer.setLines({{"Invoice 88 paid in full", {0.1, 0.8, 0.5, 0.04}, 0.9f}});
    }
    ~AppModelPlatform() { executor.shutdown(); }

    AppModel::Platform platform(BundleInfo bundle = {})
    {
        return AppModel::Platform{executor, clock, settings, bundle, capture, desktop, clicks, workers,
            [this](bool prompt) {
                if (trustAnswers)
                    trustAnswers->pass();
                trustPrompts += prompt ? 1 : 0;
                return trusted;
            },
            [this] { ++accessibilitySettingsOpened; }, folder.path(), "en_US", "UTC",
            secretService ? secretService : keyring, network, session.starter(), imageImport,
            [this](const std::filesystem::path& folder, std::function<void(bool)> opened) {
                openedFolders.push_back(folder);
                opened(fileBrowserOpens);
            }};
    }

    // A store of the personal scope, opened and loaded (so writable).
    std::shared_ptr<LocalStore> openStore(FileCalls* calls = nullptr)
    {
        auto store = LocalStore::open(std::nullopt, std::nullopt, folder.path() / "store",
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock), calls);
        store->load();
        return store;
    }

    // With no store the model opens its scope in the temporary folder; its
    // history is in when this returns.
    std::unique_ptr<AppModel> model(std::shared_ptr<LocalStore> store, BundleInfo bundle = {})
    {
        auto made = std::make_unique<AppModel>(platform(bundle), std::move(store));
        waitForHistory(*made);
        return made;
    }
    // As the application starts: the read of the launch scope begins
    // first and the model takes it over; its history is in when this
    // returns.
    std::unique_ptr<AppModel> launchedModel(BundleInfo bundle = {})
    {
        AppModel::Options options;
        options.launchRead = AppModel::beginLaunchRead(AppModel::launchScope(bundle, settings, folder.path()),
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock));
        auto made = std::make_unique<AppModel>(platform(bundle), nullptr, std::move(options));
        waitForHistory(*made);
        return made;
    }
    // A model whose scope did not load, so it has no store and saves
    // nothing; the load's error is cleared.
    std::unique_ptr<AppModel> storelessModel(BundleInfo bundle = {})
    {
        auto store = LocalStore::open(std::nullopt, std::nullopt, folder.path() / "damaged",
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock));
        writeTextFile(store->directory() / "activity.json", "{");
        auto loaded = model(std::move(store), std::move(bundle));
        if (loaded->store() || !loaded->error())
            throw std::logic_error("a damaged scope was loaded");
        loaded->setError(std::nullopt);
        return loaded;
    }

    // Lets the writes queued on `store` end and report, and the writes
    // their reports queue: what the model wrote is then on disk.
    void finishWrites(LocalStore& store)
    {
        do
            store.onStorageQueue([] {});
        while (executor.runUntilIdle() > 0);
    }
    // Runs the GUI thread until `done` holds, waiting in real time for the
    // capture thread, the storage queue and the pool; fails after 20 s.
    void pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        executor.runUntilIdle();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the model did not settle");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            executor.runUntilIdle();
        }
    }
    // Runs the GUI thread until the history the model reads off it is in
    // (or failed) and written back, and no further: what the load's end set
    // going, an access check say, has not reported yet.
    void waitForHistory(AppModel& model)
    {
        const auto done = [&model] { return !model.isLoadingHistory() && !model.isWritingHistoryBack(); };
        if (done())
            return;
        SharedOutcome<void> loaded;
        const auto check = [done, loaded]() mutable {
            if (done() && !loaded.isComplete())
                loaded.complete();
        };
        const QMetaObject::Connection read = QObject::connect(&model, &AppModel::isLoadingHistoryChanged, check);
        const QMetaObject::Connection written = QObject::connect(&model, &AppModel::isWritingHistoryBackChanged, check);
        executor.runUntil(loaded);
        QObject::disconnect(read);
        QObject::disconnect(written);
    }
    // Runs the GUI thread until the model has published the history it
    // reads, whether or not it is written back yet.
    void waitForPublishedHistory(AppModel& model)
    {
        if (!model.isLoadingHistory())
            return;
        SharedOutcome<void> published;
        const QMetaObject::Connection connection
            = QObject::connect(&model, &AppModel::isLoadingHistoryChanged, [&model, published]() mutable {
                  if (!model.isLoadingHistory())
                      published.complete();
              });
        executor.runUntil(published);
        QObject::disconnect(connection);
    }
    // Until no capture runs and no access check is pending.
    void settle(const AppModel& model)
    {
        pumpUntil([&] {
            return !model.hasCaptureTask() && !model.isCheckingPermission() && !model.isCheckingControlAccess();
        });
    }
    // Moves virtual time in small steps, letting every capture that starts
    // on the way finish before time moves on.
    void advance(const AppModel& model, double seconds, double step = 0.05)
    {
        const std::int64_t end = clock.elapsedNanoseconds() + ManualClock::nanoseconds(seconds);
        while (clock.elapsedNanoseconds() < end) {
            const double left = static_cast<double>(end - clock.elapsedNanoseconds()) / 1e9;
            executor.advance(std::min(step, left));
            settle(model);
        }
    }
    // Starts observing and lets the access check finish.
    void startWatching(AppModel& model)
    {
        model.start();
        settle(model);
    }

    // The control reads the passes asked for.
    std::vector<AccessibilitySnapshot::Request> controlRequests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_controlRequests;
    }
    // What the next control reads answer.
    void setControls(std::vector<ObservationControl> controls)
    {
        const std::lock_guard lock(m_mutex);
        m_controls = std::move(controls);
    }

    TemporaryFolder folder{"skeinwell-model"};
    ManualClock clock;
    ManualExecutor executor{clock};
    InMemorySettingsStore settings;
    FakeDesktop desktop;
    FakeSession session;
    FakeTextRecognizer recognizer;
    RecordingCaptureLog log;
    WorkerPool workers{1, 0};
    ScriptedClickSource clickSource;
    std::shared_ptr<InMemoryKeyring> keyring = std::make_shared<InMemoryKeyring>();
    // When set, the model's keyring instead of the one in memory.
    std::shared_ptr<Keyring> secretService;
    // The model's HTTPS client: no network unless a test gives one.
    std::shared_ptr<HttpTransport> network = ScriptedTransport::failing(
        NetworkError(NetworkError::Kind::notConnected, 0, "This computer is not connected to a network."));
    // Turns picked files into attached screenshots; none opens no file.
    const ImageImport* imageImport = nullptr;
    bool trusted = false;
    // When set, the accessibility check answers once it opens, as a bus
    // that is slow to answer would.
    std::optional<ThreadGate> trustAnswers;
    int trustPrompts = 0;
    int accessibilitySettingsOpened = 0;
    // What revealing the data folder asked the file browser to open.
    std::vector<std::filesystem::path> openedFolders;
    // What the file browser answers when a folder is opened.
    bool fileBrowserOpens = true;

private:
    mutable std::mutex m_mutex;
    std::vector<AccessibilitySnapshot::Request> m_controlRequests;
    std::vector<ObservationControl> m_controls;

public:
    CaptureService capture{CaptureServiceParts{executor, desktop,
        [this] { return std::shared_ptr<Desktop>(std::shared_ptr<Desktop>(), &desktop); }, recognizer,
        [this](AccessibilitySnapshot::Request request) {
            SharedOutcome<AccessibilitySnapshot::Result> done;
            {
                const std::lock_guard lock(m_mutex);
                m_controlRequests.push_back(std::move(request));
                done.complete(AccessibilitySnapshot::Result{m_controls, false,
                    m_controls.empty() ? ObservationControlCaptureReason::focusedUnavailable
                                       : ObservationControlCaptureReason::focusedContext});
            }
            return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
        },
        clock, log, 3}};
    WorkInteractionMonitor clicks{executor, desktop, clickSource, clock};
};

// The connection the model opens, its keyring read on a worker; throws what
// opening it failed with.
inline AppModel::AIConnection openedConnection(AppModelPlatform& platform, AppModel& model, bool userStarted)
{
    const SharedOutcome<AppModel::AIConnection> opened = model.openAIConnection(userStarted);
    platform.executor.runUntil(opened);
    return opened.get();
}

// Changes the model's state as a review or a settings change does: the whole
// state set again, which publishes it.
inline void changeState(AppModel& model, const std::function<void(SavedState&)>& change)
{
    SavedState state = model.state();
    change(state);
    model.setState(std::move(state));
}

} // namespace skeinwell::fixtures
