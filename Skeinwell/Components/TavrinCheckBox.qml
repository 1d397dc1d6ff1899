import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A check box that stands out on the dark surfaces: an outlined box in the
// secondary ink, filled with `accent` and a dark tick while checked.
CheckBox {
    id: control

    font: Theme.font(12)
    spacing: 8
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    Accessible.name: text

    indicator: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        color: control.checked ? Theme.accent : Theme.canvas
        border.width: control.checked ? 0 : 1.5
        border.color: control.hovered ? Theme.ink : Theme.secondaryInk

        Text {
            anchors.centerIn: parent
            visible: control.checked
            text: "\u2713"
            font.pixelSize: 13
            font.bold: true
            color: Theme.canvas
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.ink
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing { control: control }
}
