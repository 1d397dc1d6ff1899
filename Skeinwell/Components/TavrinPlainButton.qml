import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A button that is only its label: at least 32 × 32, dimmed while pressed.
Button {
    id: control

    property color foreground: Theme.ink

    padding: 0
    implicitWidth: Math.max(32, implicitContentWidth)
    implicitHeight: Math.max(32, implicitContentHeight)
    focusPolicy: Qt.StrongFocus
    opacity: !enabled ? Theme.disabledOpacity : (down ? 0.7 : 1)
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        FocusRing { control: control; cornerRadius: 4 }
    }
}
