#include <gtest/gtest.h>

#include "Skeinwell/App/WindowPlacement.hpp"

namespace skeinwell {
namespace {

TEST(WindowPlacementTest, TheWindowAndItsFrameStayInsideTheAvailableArea)
{
    const QSize preferred(1180, 788);
    const QSize minimum(1040, 648);
    const QMargins frame(4, 30, 4, 4);
    const struct {
        const char* name;
        QRect available;
        QRect geometry;
        QSize minimum;
    } cases[] = {
        {"a 1920x1080 screen: most of it, centred", QRect(0, 0, 1920, 1080), QRect(195, 108, 1529, 889), minimum},
        {"a very large screen: no larger than the largest size", QRect(0, 0, 3840, 2160),
            QRect(1120, 593, 1600, 1000), minimum},
        {"1280x800: shorter, with the title bar on the screen", QRect(0, 0, 1280, 800), QRect(50, 30, 1180, 766),
            minimum},
        {"a panel above the area moves the window down", QRect(0, 24, 1280, 776), QRect(50, 54, 1180, 742), minimum},
        {"smaller than the minimum: both shrink", QRect(0, 0, 1024, 600), QRect(4, 30, 1016, 566), QSize(1016, 566)},
        {"a second screen to the right", QRect(1920, 0, 1280, 1024), QRect(1970, 104, 1180, 841), minimum},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const WindowPlacement placement = WindowPlacement::onScreen(preferred, minimum, entry.available, frame);
        EXPECT_EQ(placement.geometry, entry.geometry);
        EXPECT_EQ(placement.minimum, entry.minimum);
        EXPECT_TRUE(entry.available.contains(placement.geometry.marginsAdded(frame)));
    }
}

} // namespace
} // namespace skeinwell
