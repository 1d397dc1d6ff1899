#pragma once

#include <QPointF>
#include <QSizeF>

namespace skeinwell {

// Where the floating panel's card sits in the area the dashboard gives its
// overlay (the window's content below the menu bar). Offsets are measured
// from the area's centre, positive to the right and downwards; the card
// keeps 12 from every edge unless it is too large for that, and then stays
// centred on that axis.
struct UtilityPanelGeometry {
    QSizeF card;
    double limitX = 0;
    double limitY = 0;

    static UtilityPanelGeometry inArea(QSizeF area);

    // Where the card is drawn: the stored offset brought within the limits,
    // then moved by the drag in progress and brought within them again, so a
    // stored offset from a larger window shows at the edge and is kept.
    QPointF shownOffset(QSizeF stored, QSizeF drag) const;
    // What a drag ending with `translation` stores: exactly where the card
    // was last shown, so it does not jump.
    QSizeF storedAfterDrag(QSizeF stored, QSizeF translation) const;
};

} // namespace skeinwell
