#include "Skeinwell/App/WindowCloseGuard.hpp"

#include <utility>

#include <QEvent>
#include <QWindow>

namespace skeinwell {

WindowCloseGuard::WindowCloseGuard(QWindow& window, std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), m_window(window), m_trayAvailable(std::move(trayAvailable))
{
    m_window.installEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window || event->type() != QEvent::Close)
        return false;
    event->ignore();
    if (m_trayAvailable())
        m_window.hide();
    else
        m_window.showMinimized();
    return true;
}

} // namespace skeinwell
