import QtQuick
import Skeinwell

// The grouped surface of the workflow area: `workspaceSurface` in a
// rounded rectangle of radius 8, its border at 55 % of `outlineColor`.
Rectangle {
    id: surface

    default property alias content: inner.data

    radius: 8
    color: Theme.workspaceSurface
    clip: true

    Item {
        id: inner

        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.outlineColor.r, Theme.outlineColor.g, Theme.outlineColor.b, 0.55)
    }
}
