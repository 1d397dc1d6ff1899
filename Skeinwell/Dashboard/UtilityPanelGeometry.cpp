#include "Skeinwell/Dashboard/UtilityPanelGeometry.hpp"

#include <algorithm>

namespace skeinwell {

namespace {

double withinUtilityLimit(double value, double limit) { return std::min(std::max(value, -limit), limit); }

} // namespace

UtilityPanelGeometry UtilityPanelGeometry::inArea(QSizeF area)
{
    UtilityPanelGeometry geometry;
    geometry.card = QSizeF(std::min(area.width() - 64, 740.0), std::min(area.height() - 48, 620.0));
    geometry.limitX = std::max((area.width() - geometry.card.width()) / 2 - 12, 0.0);
    geometry.limitY = std::max((area.height() - geometry.card.height()) / 2 - 12, 0.0);
    return geometry;
}

QPointF UtilityPanelGeometry::shownOffset(QSizeF stored, QSizeF drag) const
{
    return {withinUtilityLimit(withinUtilityLimit(stored.width(), limitX) + drag.width(), limitX),
        withinUtilityLimit(withinUtilityLimit(stored.height(), limitY) + drag.height(), limitY)};
}

QSizeF UtilityPanelGeometry::storedAfterDrag(QSizeF stored, QSizeF translation) const
{
    const QPointF shown = shownOffset(stored, translation);
    return {shown.x(), shown.y()};
}

} // namespace skeinwell
