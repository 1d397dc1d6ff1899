#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include "Skeinwell/App/AppDelegate.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/FirstStartPresenter.hpp"
#include "Skeinwell/App/ShellEngine.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell::fixtures {

// Where the pictures of the views go, for people to look at: artefacts/views
// in the build folder.
inline std::filesystem::path viewPictureFolder()
{
    const std::filesystem::path folder = std::filesystem::path(SKEINWELL_ARTEFACTS) / "views";
    std::filesystem::create_directories(folder);
    return folder;
}

// Every warning QML gives while a view test runs (a binding loop, a
// property read from null, a type error) is a fault of the view: the
// shell's fixtures collect them and fail the test that caused them.
class QmlWarnings {
public:
    static QmlWarnings& shared()
    {
        static QmlWarnings warnings;
        return warnings;
    }
    // Starts a test's collection, forgetting what came before.
    void start()
    {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
        if (!m_installed) {
            m_previous = qInstallMessageHandler(&QmlWarnings::handle);
            m_installed = true;
        }
    }
    // Fails the running test once for every warning collected since start().
    void expectNone()
    {
        std::vector<std::string> seen;
        {
            std::lock_guard lock(m_mutex);
            seen.swap(m_seen);
        }
        for (const std::string& warning : seen)
            ADD_FAILURE() << "QML warning: " << warning;
    }
    static bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return false;
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        return category == QLatin1String("qml") || category == QLatin1String("js")
            || category.startsWith(QLatin1String("qt.qml")) || message.contains(QLatin1String(".qml:"))
            || (context.file && QString::fromUtf8(context.file).endsWith(QLatin1String(".qml")));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QmlWarnings& self = shared();
        if (isQmlWarning(type, context, message)) {
            std::lock_guard lock(self.m_mutex);
            std::string where
                = context.file ? std::string(context.file) + ":" + std::to_string(context.line) + ": " : "";
            self.m_seen.push_back(where + message.toStdString());
        }
        if (self.m_previous)
            self.m_previous(type, context, message);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_seen;
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
};

// Lets `window` take what was posted to it, then lay out. Qt Quick lays a
// window out when it next draws, and the platform asks for that drawing on
// a timer: a fixed number of event rounds may end before it or after it, so
// the wait is for the layout itself. A window not on screen never draws;
// only its events run.
inline void settleWindow(QQuickWindow& window)
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    // A closed loader's item goes through deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!window.isExposed())
        return;
    if (!QQuickTest::qWaitForPolish(&window, 10'000))
        ADD_FAILURE() << "the window did not finish laying out";
    // What the layout itself posted (a view placing itself after a size
    // change).
    QCoreApplication::processEvents();
}

// Makes `window` the active one and waits until the platform says so: keys
// and focus reach only the active window, and an earlier test's window may
// still hold the activation. Whether it became active.
inline bool activateWindow(QWindow& window)
{
    window.requestActivate();
    return QTest::qWaitForWindowActive(&window);
}

// The Qt application of the shell's view tests: the platform and the
// software renderer come from the test's environment; the font is pinned so
// pictures do not depend on the machine's fonts.
inline void startShellApplication()
{
    static int argc = 1;
    static char name[] = "skeinwell-shell-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit the statics it would still reach are gone.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
}

// A page of the shell's QML types in a window of its own, without a model:
// made from QML text, then looked at as a picture saved under the name of
// its case.
class QmlPage {
public:
    QmlPage()
    {
        QmlWarnings::shared().start();
        ShellEngine::prepare(engine);
    }
    ~QmlPage()
    {
        root.reset();
        QmlWarnings::shared().expectNone();
    }
    QmlPage(const QmlPage&) = delete;
    QmlPage& operator=(const QmlPage&) = delete;

    // Makes the page and shows it at `size`; a page that does not build is
    // a test failure with QML's reason.
    bool load(const char* source, QSize size)
    {
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (root == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        window.resize(size);
        root->setParentItem(window.contentItem());
        window.show();
        return true;
    }
    QImage picture(const std::string& name)
    {
        settleWindow(window);
        QImage image = window.grabWindow();
        image.save(QString::fromStdString((viewPictureFolder() / (name + ".png")).string()));
        return image;
    }
    QQuickItem* item(const char* name) const { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }

private:
    // The application exists before the engine and the window are made.
    bool m_started = (startShellApplication(), true);

public:
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// The whole shell on the model's fakes: delegate, window and dashboard,
// without a tray icon. Quit and restart are only counted. The platform can
// be prepared before launch().
class ShellOnFakes {
public:
    // The first-start card is put away as its owner does after the first
    // start: only the tests about it ask for it (`showFirstStartCard`).
    ShellOnFakes()
    {
        startShellApplication();
        QmlWarnings::shared().start();
        platform.settings.writeBool(FirstStartPresenter::dismissedKey, true);
    }
    void showFirstStartCard() { platform.settings.writeBool(FirstStartPresenter::dismissedKey, false); }

    // `store`: the history the model opens with; the personal one when none.
    void launch(BundleInfo bundle = {}, DashboardModelAccess access = DashboardModelAccess::ofModel(),
        std::shared_ptr<LocalStore> store = nullptr)
    {
        delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{
            platform.platform(bundle),
            store ? std::move(store) : platform.openStore(),
            AppModel::Options{},
            std::move(access),
            [] { return true; },
            [this] { ++spawns; },
            [this] { ++quits; },
            withStatusItem,
        });
        delegate->applicationDidFinishLaunching();
        platform.waitForHistory(model());
    }
    ~ShellOnFakes()
    {
        delegate.reset();
        QmlWarnings::shared().expectNone();
    }

    AppModel& model() const { return *delegate->model(); }
    QQuickWindow& window() const { return *delegate->window(); }

    // Sizes the window so the dashboard under the menu bar is
    // `width` × `height`, and lets it lay out and draw.
    // The window's own placement on the screen may still be on its way
    // through the platform: the size is asked again until it holds.
    void resizeContent(int width, int height)
    {
        const int menuBar = window().property("menuBarHeight").toInt();
        const QSize wanted(width, height + menuBar);
        window().resize(wanted);
        settle();
        waitUntil([&] {
            if (window().size() == wanted)
                return true;
            window().resize(wanted);
            settle();
            return false;
        });
        settle();
    }
    void settle() { settleWindow(window()); }
    // Runs the event loop until `condition` holds, for at most `timeoutMs`:
    // a view that builds, lays out or animates takes as many passes as the
    // machine needs. Whether it came to hold.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10'000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    // The item of that accessible name once it is there; none after the
    // wait.
    QQuickItem* awaitAccessible(const QString& name) const
    {
        QQuickItem* found = nullptr;
        waitFor([&] { return (found = accessibleItem(name)) != nullptr; });
        return found;
    }
    // waitFor with a duration.
    static bool waitUntil(const std::function<bool()>& condition,
        std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        return waitFor(condition, static_cast<int>(limit.count()));
    }
    // The accessible name of the control with the keyboard focus; "" for
    // none or an unnamed one.
    std::string focusedName() const
    {
        QQuickItem* focused = window().activeFocusItem();
        QAccessibleInterface* accessible = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        return accessible ? accessible->text(QAccessible::Name).toStdString() : std::string();
    }
    QImage picture()
    {
        settle();
        return window().grabWindow();
    }

    // The first visible item, in tree order, whose accessible name is `name`.
    QQuickItem* accessibleItem(const QString& name) const { return findAccessible(window().contentItem(), name); }
    // Sends a key press and release to the window.
    void press(int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &down);
        QCoreApplication::sendEvent(&window(), &up);
        settle();
    }

    // The texts of every visible text item, in tree order.
    std::vector<std::string> visibleTexts() const { return textsUnder(window().contentItem()); }
    static std::vector<std::string> textsUnder(QQuickItem* root)
    {
        std::vector<std::string> texts;
        collectTexts(root, texts);
        return texts;
    }

    // A panel of the module, `type` made over the window with the model (and
    // with `withDashboard`, the sidebar and dashboard too), at the top left,
    // 560 wide as the floating card holds it. The caller deletes it.
    QQuickItem* panel(const QByteArray& type, bool withDashboard)
    {
        QQmlComponent component(qmlEngine(&window()));
        component.setData("import Skeinwell\n" + type + " {}\n", QUrl());
        QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model())}};
        if (withDashboard) {
            properties.insert(QStringLiteral("sidebar"), window().property("sidebar"));
            properties.insert(QStringLiteral("dashboard"), QVariant::fromValue<QObject*>(delegate->dashboard()));
        }
        QObject* made = component.createWithInitialProperties(properties);
        auto* item = qobject_cast<QQuickItem*>(made);
        if (!item) {
            ADD_FAILURE() << component.errorString().toStdString();
            delete made;
            return nullptr;
        }
        item->setParentItem(window().contentItem());
        item->setWidth(560);
        item->setZ(100);
        settle();
        return item;
    }

    AppModelPlatform platform;
    // The tray icon and its menu, made when set before launch().
    bool withStatusItem = false;
    std::unique_ptr<AppDelegate> delegate;
    int spawns = 0;
    int quits = 0;

    // The item of that object name in the visual tree under `item`: a
    // popup's content sits under the window's overlay, which object
    // children do not reach.
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }

    // The first visible item under `item`, in tree order, whose accessible
    // name is `name`.
    static QQuickItem* findAccessible(QQuickItem* item, const QString& name)
    {
        if (item == nullptr || !item->isVisible())
            return nullptr;
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item))
            if (accessible->text(QAccessible::Name) == name)
                return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findAccessible(child, name))
                return found;
        return nullptr;
    }

private:
    static void collectTexts(QQuickItem* item, std::vector<std::string>& texts)
    {
        if (item == nullptr || !item->isVisible())
            return;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput")) {
            const QString text = item->property("text").toString();
            if (!text.isEmpty())
                texts.push_back(text.toStdString());
        }
        for (QQuickItem* child : item->childItems())
            collectTexts(child, texts);
    }
};

} // namespace skeinwell::fixtures
