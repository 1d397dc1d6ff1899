#include <gtest/gtest.h>

#include "Skeinwell/Dashboard/UtilityPanelGeometry.hpp"

namespace skeinwell {
namespace {

TEST(UtilityPanelGeometryTest, CardSizeAndLimitsFollowTheArea)
{
    const struct {
        QSizeF area;
        QSizeF card;
        double limitX;
        double limitY;
    } cases[] = {
        {{1040, 620}, {740, 572}, 138, 12},
        {{2000, 1200}, {740, 620}, 618, 278},
        // Narrower than the card and its margins, shorter than the card
        // and its margins: the card shrinks and keeps its 20 and 12.
        {{780, 640}, {716, 592}, 20, 12},
        {{1040, 600}, {740, 552}, 138, 12},
        {{800, 660}, {736, 612}, 20, 12},
        {{700, 500}, {636, 452}, 20, 12},
    };
    for (const auto& entry : cases) {
        const UtilityPanelGeometry geometry = UtilityPanelGeometry::inArea(entry.area);
        EXPECT_EQ(geometry.card, entry.card) << entry.area.width() << " x " << entry.area.height();
        EXPECT_EQ(geometry.limitX, entry.limitX) << entry.area.width();
        EXPECT_EQ(geometry.limitY, entry.limitY) << entry.area.height();
    }
}

TEST(UtilityPanelGeometryTest, DragsStoreWhereTheCardWasShown)
{
    const UtilityPanelGeometry narrow = UtilityPanelGeometry::inArea(QSizeF(1040, 620));
    const UtilityPanelGeometry wide = UtilityPanelGeometry::inArea(QSizeF(2000, 1200));
    const struct {
        const char* name;
        const UtilityPanelGeometry& geometry;
        QSizeF stored;
        QSizeF translation;
        QSizeF result;
    } cases[] = {
        {"a long drag stops at the limit", narrow, {0, 0}, {1000, 0}, {138, 0}},
        {"a drag back past the other limit", narrow, {138, 0}, {-1000, 30}, {-138, 12}},
        {"an offset from a wider window starts at the limit", narrow, {600, 0}, {-10, 0}, {128, 0}},
        {"the wider window keeps it", wide, {600, 0}, {10, -5}, {610, -5}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.geometry.storedAfterDrag(entry.stored, entry.translation), entry.result) << entry.name;
}

TEST(UtilityPanelGeometryTest, AStoredOffsetBeyondTheLimitsIsShownAtThemAndKept)
{
    const UtilityPanelGeometry narrow = UtilityPanelGeometry::inArea(QSizeF(1040, 620));
    const QSizeF stored(600, 0);
    EXPECT_EQ(narrow.shownOffset(stored, QSizeF(0, 0)), QPointF(138, 0));
    // During a drag the stored value is clamped before the translation is
    // added, so moving left by 10 moves the card, not the hidden 600.
    EXPECT_EQ(narrow.shownOffset(stored, QSizeF(-10, 0)), QPointF(128, 0));
}

} // namespace
} // namespace skeinwell
