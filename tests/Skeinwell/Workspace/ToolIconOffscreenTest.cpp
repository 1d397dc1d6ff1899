#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/ToolIcons.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

// One row per tool: the square badge, then round badges of 24, 40 and 80.
constexpr const char* toolBadgeGallery = R"(
import QtQuick
import Skeinwell

Rectangle {
    width: 320
    height: 7 * 90
    color: Theme.canvas

    Repeater {
        model: ["You", "Stripe", "Tally", "Webhook", "Local files", "OpenAI", "Mailchimp"]
        Item {
            y: index * 90
            width: 320
            height: 90
            BrandAppIcon { x: 10; y: 10; name: modelData }
            WorkflowBrandIcon { x: 70; y: 10; name: modelData; diameter: 24 }
            WorkflowBrandIcon { x: 110; y: 10; name: modelData; diameter: 40 }
            WorkflowBrandIcon { x: 170; y: 5; name: modelData; diameter: 80 }
        }
    }
}
)";

struct BadgeRow {
    std::string name;
    QColor disc;
};

// As the shipped brand colour table and the fixed colours give them.
const BadgeRow badgeRows[] = {
    {"You", QColor(66, 133, 244)},
    {"Stripe", QColor(0x63, 0x5b, 0xff)},
    {"Tally", QColor(255, 255, 255)},
    {"Webhook", QColor(121, 81, 176)},
    {"Local files", QColor(66, 133, 244)},
    {"OpenAI", QColor(65, 41, 145)},
    {"Mailchimp", QColor(0xff, 0xe0, 0x1b)},
};

struct RoundPlacement {
    int x;
    int y;
    int diameter;
};
constexpr RoundPlacement roundPlacements[] = {{70, 10, 24}, {110, 10, 40}, {170, 5, 80}};

int badgeColourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether any pixel of the rectangle is within `tolerance` of `colour`.
bool regionHolds(const QImage& page, QRect region, const QColor& colour, int tolerance = 24)
{
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (badgeColourDistance(page.pixelColor(x, y), colour) <= tolerance)
                return true;
    return false;
}

class ToolIconOffscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures::startShellApplication();
        // The shipped images, and no installed application: the machine's
        // own never reach a test.
        ToolIconStore::configure(std::filesystem::path(SKEINWELL_BRAND_ICONS_DIR), {});
    }

    void SetUp() override { ASSERT_TRUE(page.load(toolBadgeGallery, QSize(320, 7 * 90))); }

    QImage picture(const std::string& name) { return page.picture(name); }

    fixtures::QmlPage page;
};

TEST_F(ToolIconOffscreenTest, EachDiscIsItsToolsColourInsideItsRim)
{
    const QImage page = picture("tool-badges");
    for (int row = 0; row < static_cast<int>(std::size(badgeRows)); ++row) {
        for (const RoundPlacement& badge : roundPlacements) {
            const int inset = std::max(2, badge.diameter / 16);
            const QPoint top(badge.x + badge.diameter / 2, row * 90 + badge.y + inset);
            const QPoint left(badge.x + inset, row * 90 + badge.y + badge.diameter / 2);
            for (const QPoint& point : {top, left})
                EXPECT_LE(badgeColourDistance(page.pixelColor(point), badgeRows[row].disc), 2)
                    << badgeRows[row].name << " at " << badge.diameter;
        }
    }
}

TEST_F(ToolIconOffscreenTest, TemplatesAreTintedToContrastWithTheirDisc)
{
    const QImage page = picture("tool-badges-templates");
    // The 80-point badges' image squares (0.58 of the diameter).
    const auto imageSquare = [](int row) { return QRect(170 + 17, row * 90 + 5 + 17, 46, 46); };
    const QColor white(255, 255, 255);
    const QColor dark(20, 20, 20);
    // Stripe's template on its blue: white marks, nothing dark.
    EXPECT_TRUE(regionHolds(page, imageSquare(1), white, 6));
    EXPECT_FALSE(regionHolds(page, imageSquare(1), dark, 60));
    // Mailchimp's on its yellow: dark marks.
    EXPECT_TRUE(regionHolds(page, imageSquare(6), dark, 6));
    // Tally's own picture keeps its colours on white.
    EXPECT_TRUE(regionHolds(page, imageSquare(2), white, 0));
}

TEST_F(ToolIconOffscreenTest, SquareBadgesShowThePersonTheirImageOrTheirSymbol)
{
    const QImage page = picture("tool-badges-square");
    const auto square = [](int row) { return QRect(10, row * 90 + 10, 40, 40); };
    // "You": the person on a blue rounded square.
    EXPECT_EQ(page.pixelColor(13, 30), QColor(66, 133, 244));
    EXPECT_TRUE(regionHolds(page, square(0), QColor(255, 255, 255), 6));
    // A template drawing sits on a white tile, its padding white too.
    EXPECT_EQ(page.pixelColor(12, 5 * 90 + 30), QColor(255, 255, 255));
    // The symbol fallbacks: the accent for a network, the blue for folders.
    EXPECT_TRUE(regionHolds(page, square(3), QColor(228, 229, 231), 6));
    EXPECT_FALSE(regionHolds(page, square(3), QColor(10, 132, 255), 30));
    EXPECT_TRUE(regionHolds(page, square(4), QColor(10, 132, 255), 6));
    // Other images fill the square without a tile.
    EXPECT_NE(page.pixelColor(10, 1 * 90 + 10), QColor(255, 255, 255));
}

} // namespace
} // namespace skeinwell
