import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The card that holds one page of instructions, with a close button at its
// top trailing corner when the host can close it.
Item {
    id: surface

    property bool closable: false
    default property alias content: column.data

    signal closeRequested()

    implicitHeight: column.implicitHeight + 40

    Column {
        id: column

        x: 20
        y: 20
        width: surface.width - 40
        spacing: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
    }
    TavrinRowButton {
        id: close

        objectName: "closeSetup"
        visible: surface.closable
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        width: 32
        height: 32
        text: "Close setup"
        foreground: Theme.secondaryInk
        ToolTip.visible: hovered
        ToolTip.text: "Close setup"
        ToolTip.delay: 600
        onClicked: surface.closeRequested()

        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: "xmark"
                pixelSize: 11
                color: close.foreground
            }
        }
    }
}
