#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/App/StatusItemPresenter.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

// Every shared component in its states on one canvas-coloured page, each
// at a fixed place so the test can read its pixels.
constexpr const char* componentGallery = R"(
import QtQuick
import Skeinwell

Rectangle {
    width: 640
    height: 420
    color: Theme.canvas

    TavrinButton { objectName: "plain"; x: 20; y: 20; width: 120; text: "Cancel" }
    TavrinButton { objectName: "prominent"; x: 160; y: 20; width: 120; text: "Send"; prominent: true }
    TavrinButton { objectName: "disabled"; x: 300; y: 20; width: 120; text: "Send"; prominent: true; enabled: false }
    TavrinPlainButton { x: 440; y: 20; text: "Plain" }
    TavrinRowButton { objectName: "selectedRow"; x: 20; y: 80; width: 180; height: 40; text: "Row"; selected: true }
    TavrinRowButton { objectName: "row"; x: 220; y: 80; width: 180; height: 40; text: "Row" }
    DisclosureButton { objectName: "disclosure"; x: 420; y: 80; width: 200; text: "Details" }
    TavrinDisclosure {
        objectName: "group"; x: 20; y: 140; width: 280; title: "Group"
        Text { objectName: "groupContent"; text: "Inside the group"; color: Theme.ink }
    }
    SetupInfoSection { x: 320; y: 140; width: 300; title: "How it works"; text: "A paragraph of help."; expanded: true }
    Card { x: 20; y: 230; width: 280; Text { text: "Card"; color: Theme.ink } }
    GroupedWorkspace { x: 320; y: 230; width: 140; height: 80 }
    WorkspaceIcon { objectName: "eye"; x: 480; y: 230; name: "eye" }
    WorkspaceIcon { x: 510; y: 230; name: "clock" }
    WorkspaceIcon { objectName: "unknown"; x: 540; y: 230; name: "no.such.symbol" }
    WorkspaceLabel { x: 480; y: 270; title: "Label"; icon: "gearshape" }
    WorkspaceHeading { x: 20; y: 330; width: 300; title: "Heading"; icon: "eye" }
    TavrinWordmark { x: 340; y: 330; size: 24 }
    StatusBadge { x: 480; y: 340; text: "EXAMPLE DATA" }
}
)";

class ComponentsOffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.load(componentGallery, QSize(640, 420))); }

    QImage picture(const std::string& name) { return page.picture(name); }
    QQuickItem* item(const char* name) const { return page.item(name); }

    fixtures::QmlPage page;
};

// How far two colours are apart, channel by channel.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(ComponentsOffscreenTest, ButtonsAndRowsFillAsTheThemeSays)
{
    const QImage page = picture("components-gallery");
    const QColor canvas(12, 13, 15);
    const QColor accent(228, 229, 231);
    // Inside each button, clear of its label: the fill.
    EXPECT_EQ(page.pixelColor(28, 28), canvas) << "a plain button has no fill";
    EXPECT_LE(colourDistance(page.pixelColor(168, 28), accent), 3) << "a prominent button is filled with accent";
    // Disabled: the whole drawn at 40 %, so accent over canvas.
    const QColor disabled = page.pixelColor(308, 28);
    EXPECT_LE(colourDistance(disabled, QColor(0.4 * 228 + 0.6 * 12, 0.4 * 229 + 0.6 * 13, 0.4 * 231 + 0.6 * 15)), 6);
    // A selected row is accent at 9 %; an unselected one has no fill at all.
    const QColor selected = page.pixelColor(190, 84);
    EXPECT_LE(colourDistance(selected, QColor(0.09 * 228 + 0.91 * 12, 0.09 * 229 + 0.91 * 13, 0.09 * 231 + 0.91 * 15)), 6);
    EXPECT_EQ(page.pixelColor(390, 84), canvas);
}

TEST_F(ComponentsOffscreenTest, SymbolsAndTheEyeDrawOnlyWhatTheyName)
{
    const QImage page = picture("components-symbols");
    const QColor canvas(12, 13, 15);
    bool unknownEmpty = true;
    bool eyeDrawn = false;
    for (int y = 230; y < 246; ++y) {
        for (int x = 540; x < 558; ++x)
            unknownEmpty = unknownEmpty && page.pixelColor(x, y) == canvas;
        for (int x = 480; x < 498; ++x)
            eyeDrawn = eyeDrawn || page.pixelColor(x, y) != canvas;
    }
    EXPECT_TRUE(unknownEmpty) << "an unknown symbol leaves its frame empty";
    EXPECT_TRUE(eyeDrawn);
}

// The tray's two pictures must tell observing from paused by their shape,
// so a glance at a monochrome or small tray still reads the state.
TEST(TrayIconOffscreenTest, PausedAndObservingDifferInShape)
{
    const auto mask = [](bool observing) {
        const QString path = QStringLiteral(":/qt/qml/Skeinwell/tray/")
            + QString::fromUtf8(StatusItemPresenter::symbol(observing).data()) + QStringLiteral(".svg");
        const QImage image = QIcon(path).pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
        std::vector<bool> inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked.push_back(qAlpha(image.pixel(x, y)) > 127);
        return inked;
    };
    const std::vector<bool> observing = mask(true);
    const std::vector<bool> paused = mask(false);
    ASSERT_EQ(observing.size(), 22u * 22u);
    ASSERT_EQ(paused.size(), observing.size());
    int differing = 0;
    int pausedInk = 0;
    for (std::size_t index = 0; index < paused.size(); ++index) {
        differing += observing[index] != paused[index] ? 1 : 0;
        pausedInk += paused[index] ? 1 : 0;
    }
    EXPECT_GT(pausedInk, 40) << "the paused picture draws";
    EXPECT_GT(differing, 40) << "the two pictures differ in shape";
}

TEST_F(ComponentsOffscreenTest, DisclosuresMakeTheirContentOnlyWhileOpen)
{
    QQuickItem* group = item("group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(item("groupContent"), nullptr);

    QQuickItem* row = item("disclosure");
    ASSERT_NE(row, nullptr);
    const QColor canvas(12, 13, 15);
    const QColor selectedTint(0.09 * 228 + 0.91 * 12, 0.09 * 229 + 0.91 * 13, 0.09 * 231 + 0.91 * 15);
    EXPECT_EQ(picture("components-disclosure-closed").pixelColor(610, 84), canvas);
    QMetaObject::invokeMethod(row, "clicked");
    group->setProperty("expanded", true);
    const QImage open = picture("components-disclosure-open");
    EXPECT_TRUE(row->property("expanded").toBool());
    // An open disclosure row stays highlighted, at once.
    EXPECT_LE(colourDistance(open.pixelColor(610, 84), selectedTint), 6);
    EXPECT_NE(item("groupContent"), nullptr);
    group->setProperty("expanded", false);
    picture("components-disclosure-closed-again");
    EXPECT_EQ(item("groupContent"), nullptr);
}

} // namespace
} // namespace skeinwell
