#include "Skeinwell/App/WindowPlacement.hpp"

#include <algorithm>

#include <QScreen>
#include <QWindow>

namespace skeinwell {

WindowPlacement WindowPlacement::onScreen(QSize preferred, QSize minimum, QRect available, QMargins frame)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
        std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = preferred.boundedTo(room);
    const QSize framed(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    const QPoint corner(available.x() + std::max(0, (available.width() - framed.width()) / 2),
        available.y() + std::max(0, (available.height() - framed.height()) / 2));
    return {QRect(corner + QPoint(frame.left(), frame.top()), size), minimum.boundedTo(size)};
}

void WindowPlacement::fit(QWindow& window, QSize preferred, QSize minimum)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QMargins drawn = window.frameMargins();
    const WindowPlacement placement
        = onScreen(preferred, minimum, screen->availableGeometry(), drawn.isNull() ? assumedFrame : drawn);
    window.setMinimumSize(placement.minimum);
    window.setGeometry(placement.geometry);
}

bool WindowPlacement::overflows(const QWindow& window)
{
    const QScreen* screen = window.screen();
    return screen && !screen->availableGeometry().contains(window.frameGeometry());
}

} // namespace skeinwell
