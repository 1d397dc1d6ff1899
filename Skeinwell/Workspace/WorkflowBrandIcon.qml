import QtQuick
import Skeinwell

// A tool as a round badge of `diameter`: its brand colour as a disc, with
// its image (template drawings tinted to contrast) or its symbol on it.
Item {
    id: badge

    property string name
    property real diameter: 40

    readonly property var look: ToolIcons.roundBadge(name)

    width: diameter
    height: diameter
    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.ignored: true

    Rectangle {
        objectName: "disc"
        anchors.fill: parent
        radius: width / 2
        color: badge.look.background
    }

    Image {
        objectName: "toolImage"
        anchors.centerIn: parent
        width: badge.diameter * 0.58
        height: width
        visible: badge.look.image !== ""
        source: badge.look.image
        sourceSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    Symbol {
        objectName: "toolSymbol"
        anchors.centerIn: parent
        visible: badge.look.image === ""
        name: badge.look.symbol
        pixelSize: Math.round(badge.diameter * 0.32)
        color: badge.look.foreground
    }
}
