import QtQuick
import Skeinwell

// A full-width section heading: the label row in a 40-pixel frame, padded
// 24 across and 18 down, over a 1-pixel `outlineColor` rule.
Item {
    id: heading

    property string title
    property string icon

    implicitHeight: 40 + 36

    WorkspaceLabel {
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        width: heading.width - 48
        title: heading.title
        icon: heading.icon
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.outlineColor
    }
}
