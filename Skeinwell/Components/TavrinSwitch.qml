import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The shell's switch. On and off differ in more than colour: the knob sits
// right and the track is filled and marked with a bar when on; left, with an
// outlined track marked with a ring, when off. Both stand out from the dark
// surfaces by at least 3:1.
Switch {
    id: control

    font: Theme.font(12)
    spacing: 10
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    Accessible.name: text

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: Theme.secondaryInk

        // The on mark: a short bar where the knob was.
        Rectangle {
            visible: control.checked
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 9
            radius: 1
            color: Theme.canvas
        }
        // The off mark: a small ring where the knob goes.
        Rectangle {
            visible: !control.checked
            x: parent.width - 10 - width
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: "transparent"
            border.width: 1.5
            border.color: Theme.secondaryInk
        }
        Rectangle {
            objectName: "switchKnob"
            width: 16
            height: 16
            radius: 8
            x: control.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            color: control.checked ? Theme.canvas : Theme.secondaryInk
        }

        FocusRing {
            control: control
            cornerRadius: 11
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.ink
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
