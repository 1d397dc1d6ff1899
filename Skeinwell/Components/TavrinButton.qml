import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The shell's standard button: an outlined rounded rectangle, or filled
// with `accent` when `prominent`. A `destructive` button (one that deletes)
// draws its text and outline in `destructive`, filled when also prominent.
Button {
    id: control

    property bool prominent: false
    property bool destructive: false

    font: Theme.font(12, Font.DemiBold)
    leftPadding: 14
    rightPadding: 14
    topPadding: 9
    bottomPadding: 9
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: !enabled ? Theme.disabledOpacity : (down ? 0.8 : 1)
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? Theme.canvas : control.destructive ? Theme.destructive : Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 8
        color: control.prominent && control.destructive ? Theme.destructive
             : control.prominent ? (control.hovered ? Theme.accentHover : Theme.accent)
                                 : (control.hovered ? Qt.rgba(Theme.outlineColor.r, Theme.outlineColor.g, Theme.outlineColor.b, 0.4) : "transparent")
        border.width: 1
        border.color: control.prominent ? "transparent" : control.destructive ? Theme.destructive : Theme.outlineColor

        FocusRing { control: control }
    }
}
