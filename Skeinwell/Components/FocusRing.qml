import QtQuick
import Skeinwell

// The 2-pixel ring that shows which control has the keyboard focus.
Rectangle {
    property Item control: parent
    property real cornerRadius: 8

    anchors.fill: parent
    anchors.margins: -Theme.focusRingWidth
    radius: cornerRadius + Theme.focusRingWidth
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.accent
    visible: control !== null && control.visualFocus === true
}
