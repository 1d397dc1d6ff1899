import QtQuick
import Skeinwell

// The card that holds a guide's map of modules: the content at full width
// on the card surface, with a faint outline drawn over it that never takes
// clicks.
Item {
    id: surface

    default property alias content: holder.data

    implicitHeight: holder.childrenRect.height

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.cardSurface
    }
    Item {
        id: holder

        width: surface.width
        height: surface.height
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.outlineColor.r, Theme.outlineColor.g, Theme.outlineColor.b, 0.65)
    }
}
