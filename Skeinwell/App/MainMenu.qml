import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A menu of the menu bar, in the theme's colours.
Menu {
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        implicitWidth: 200
        color: Theme.cardSurface
        radius: 6
        border.width: 1
        border.color: Theme.outlineColor
    }
}
