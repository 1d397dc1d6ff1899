import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// An entry of a menu-bar menu, with its key shown on the right.
MenuItem {
    id: item

    property string shortcutText

    implicitHeight: 26
    leftPadding: 12
    rightPadding: 12

    contentItem: RowLayout {
        spacing: 24

        Text {
            Layout.fillWidth: true
            text: item.text
            font: Theme.font(12)
            color: Theme.ink
        }
        Text {
            text: item.shortcutText
            font: Theme.font(12)
            color: Theme.secondaryInk
        }
    }
    background: Rectangle {
        color: item.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16) : "transparent"
        radius: 4
    }
}
