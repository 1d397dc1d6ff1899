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

    // 0 … 1 as the pointer enters: only hovering animates, selection
    // switches at once.
    property real hoverLevel: hovered ? 1 : 0

    Behavior on hoverLevel {
        enabled: !Theme.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        color: Theme.accent
        // Selected 0.09, hovered 0.07, both 0.16, neither nothing at all.
        opacity: (control.selected ? 0.09 : 0) + 0.07 * control.hoverLevel
    }

    // Drawn over the highlight, whose opacity would hide it.
    FocusRing { control: control }
}
