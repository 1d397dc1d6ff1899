#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QWindow>

#include "Skeinwell/WindowCloseGuard.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

// Where the pictures of the views go, for people to look at.
std::filesystem::path viewPictureFolder()
{
    const std::filesystem::path folder = std::filesystem::path(SKEINWELL_ARTEFACTS) / "views";
    std::filesystem::create_directories(folder);
    return folder;
}

bool containsText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DashboardOffscreenTest, TheDashboardDrawsOnTheCanvasAtTheStartAndSmallestSizes)
{
    fixtures::ShellOnFakes shell;
    shell.platform.desktop.setAccessError(CaptureAccessError("xcb", 2, true, "not an X11 session"));
    shell.launch();
    const struct {
        const char* name;
        int width;
        int height;
    } sizes[] = {{"dashboard-empty-1180x760", 1180, 760}, {"dashboard-empty-1040x620", 1040, 620}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        shell.resizeContent(size.width, size.height);
        const QImage picture = shell.picture();
        ASSERT_FALSE(picture.isNull());
        picture.save(QString::fromStdString((viewPictureFolder() / (std::string(size.name) + ".png")).string()));
        // Below the sidebar's controls: the window's own background.
        const int menuBar = shell.window().property("menuBarHeight").toInt();
        EXPECT_EQ(picture.pixelColor(4, menuBar + size.height - 4), QColor(12, 13, 15));

        const auto texts = shell.visibleTexts();
        for (const char* text : {"Tavrin", "Paused", "Check screen access", "Activity", "Settings", "Edit"})
            EXPECT_TRUE(containsText(texts, text)) << text;
        EXPECT_FALSE(containsText(texts, "EXAMPLE DATA"));
    }
}

TEST(DashboardOffscreenTest, ClosingTheWindowHidesItWithATrayAndMinimisesItWithout)
{
    fixtures::startShellApplication();
    bool trayAvailable = true;
    QWindow window;
    window.resize(200, 100);
    WindowCloseGuard guard(window, [&] { return trayAvailable; });

    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());

    // A tray host that went away meanwhile is noticed at the next close.
    trayAvailable = false;
    window.show();
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMinimized));
}

} // namespace
} // namespace skeinwell
