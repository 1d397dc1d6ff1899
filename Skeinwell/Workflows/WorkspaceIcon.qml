import QtQuick
import Skeinwell

// A workspace icon by symbol name: "eye" is the stroked eye mark in an
// 18 × 16 frame; any other name is that symbol at 16 pixels in a frame 18
// wide.
Item {
    id: icon

    property string name
    property color color: Theme.ink

    implicitWidth: 18
    implicitHeight: 16
    Accessible.ignored: true

    ObservationEye {
        anchors.fill: parent
        visible: icon.name === "eye"
        color: icon.color
    }
    Symbol {
        anchors.centerIn: parent
        visible: icon.name !== "eye"
        name: icon.name
        pixelSize: 16
        color: icon.color
    }
}
