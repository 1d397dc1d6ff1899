#pragma once

#include <functional>

#include <QObject>

class QWindow;

namespace skeinwell {

// Closing the main window never ends Tavrin. With a tray to come back from
// the window hides; without one (stock GNOME has no tray host) it is
// minimised instead, so an observing application is never out of sight.
// Whether a tray exists is asked at every close, since a tray host can
// start or stop while Tavrin runs.
class WindowCloseGuard final : public QObject {
    Q_OBJECT

public:
    WindowCloseGuard(QWindow& window, std::function<bool()> trayAvailable, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow& m_window;
    std::function<bool()> m_trayAvailable;
};

} // namespace skeinwell
