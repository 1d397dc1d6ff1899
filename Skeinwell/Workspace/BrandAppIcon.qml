import QtQuick
import Skeinwell

// A tool as a 40 × 40 square badge: "You" as a person on blue, else the
// tool's brand image or application icon, else its symbol.
Item {
    id: badge

    property string name

    readonly property var look: ToolIcons.squareBadge(name)
    readonly property bool showsImage: !look.you && look.image !== ""

    width: 40
    height: 40
    implicitWidth: 40
    implicitHeight: 40
    Accessible.ignored: true

    Rectangle {
        objectName: "youBadge"
        anchors.fill: parent
        visible: badge.look.you
        radius: 9
        color: Qt.rgba(66 / 255, 133 / 255, 244 / 255, 1)

        Symbol {
            anchors.centerIn: parent
            name: "person"
            pixelSize: 22
            color: "white"
        }
    }

    // Template drawings sit on a white tile.
    Rectangle {
        anchors.fill: parent
        visible: badge.showsImage && badge.look.library
        radius: 8
        color: "white"
    }

    Image {
        objectName: "toolImage"
        anchors.fill: parent
        anchors.margins: badge.look.library ? 6 : 0
        visible: badge.showsImage
        source: badge.showsImage ? badge.look.image : ""
        sourceSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    Symbol {
        objectName: "toolSymbol"
        anchors.centerIn: parent
        visible: !badge.look.you && !badge.showsImage
        name: badge.look.symbol
        pixelSize: 24
        color: badge.look.symbol === "folder.fill" ? Theme.platformBlue : Theme.accent
    }
}
