#include "Skeinwell/App/WindowPlacement.hpp"

#include <algorithm>

#include <QScreen>
#include <QWindow>

namespace skeinwell {

WindowPlacement WindowPlacement::onScreen(QSize preferred, QSize minimum, QRect available, QMargins frame)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
        std::max(1, available.height() - frame.top() - frame.bottom()));
    // A roomy screen gives the window most of itself, so a 1920x1080
    // screen does not show the laptop-sized window in its middle; up to a
    // size past which lines only get longer.
    const QSize grown(std::min(std::max(preferred.width(), room.width() * 4 / 5), largestWidth),
        std::min(std::max(preferred.height(), room.height() * 17 / 20), largestHeight));
    const QSize size = grown.boundedTo(room);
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
