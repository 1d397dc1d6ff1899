#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWindow;

namespace skeinwell {

// Where the main window goes on a screen: the whole window, with the frame
// the window manager draws around it, inside the screen's available area,
// so the title bar and its buttons can always be reached. A screen smaller
// than the window's preferred or minimum size shrinks both.
struct WindowPlacement {
    QRect geometry; // the window's own area, without the frame
    QSize minimum;

    // The preferred size, grown on a screen with room to spare (to four
    // fifths of its width and 85 % of its height, at most
    // `largestWidth` × `largestHeight`), then bounded by the screen.
    static WindowPlacement onScreen(QSize preferred, QSize minimum, QRect available, QMargins frame);
    static constexpr int largestWidth = 1600;
    static constexpr int largestHeight = 1000;

    // What a frame is taken to add before the window manager has drawn one:
    // a title bar and thin borders.
    static constexpr QMargins assumedFrame{6, 38, 6, 6};

    // Places `window` on its screen with the frame it has, or the assumed
    // one while it has none yet.
    static void fit(QWindow& window, QSize preferred, QSize minimum);
    // Whether `window`'s frame lies outside its screen's available area.
    static bool overflows(const QWindow& window);
};

} // namespace skeinwell
