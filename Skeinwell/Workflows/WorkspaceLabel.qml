import QtQuick
import Skeinwell

// An icon and a title: the icon in `secondaryInk`, the title 18 medium.
Row {
    id: label

    property string title
    property string icon

    spacing: 10

    WorkspaceIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: label.icon
        color: Theme.secondaryInk
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.verticalCenter: parent.verticalCenter
        text: label.title
        font: Theme.font(18, Font.Medium)
        color: Theme.ink
    }
}
