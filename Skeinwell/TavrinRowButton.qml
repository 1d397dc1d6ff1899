import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A full-width row button: highlighted with `accent` while selected or
// under the pointer.
Button {
    id: control

    property bool selected: false
    property color foreground: Theme.ink

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: !enabled ? Theme.disabledOpacity : (down ? 0.75 : 1)
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        id: highlight

        radius: 8
        color: Theme.accent
        opacity: control.hovered ? (control.selected ? 0.16 : 0.07) : (control.selected ? 0.09 : 0)

        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    // Drawn over the highlight, whose opacity would hide it.
    FocusRing { control: control }
}
