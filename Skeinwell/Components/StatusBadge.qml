import QtQuick
import Skeinwell

// A small capsule badge: the text in 9-pixel semibold `color` on the same
// colour at 9 %.
Item {
    id: badge

    property string text
    property color color: Theme.accent

    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 10
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(badge.color.r, badge.color.g, badge.color.b, 0.09)
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        id: label

        anchors.centerIn: parent
        text: badge.text
        color: badge.color
        font.family: Theme.fontFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 0.4
    }
}
