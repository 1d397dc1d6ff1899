import QtQuick
import Skeinwell

// A monochrome symbol of the shell's own drawings, by name, in `color`.
// A name without a drawing leaves an empty frame of the same size.
Item {
    id: symbol

    property string name
    property color color: Theme.ink
    property int pixelSize: 16

    implicitWidth: pixelSize
    implicitHeight: pixelSize
    Accessible.ignored: true

    Image {
        anchors.centerIn: parent
        width: symbol.pixelSize
        height: symbol.pixelSize
        sourceSize: Qt.size(symbol.pixelSize * 2, symbol.pixelSize * 2)
        source: symbol.name === "" ? "" : "image://symbol/" + symbol.name + "/" + symbol.color.toString().substring(1)
        smooth: true
    }
}
