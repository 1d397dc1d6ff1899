import QtQuick
import Skeinwell

// One side of the workspace, exactly as wide as it is given. Its content is
// laid out at least 300 wide and clipped, never squeezed. Folded, the
// content fades out but stays alive and in place (no clicks, no focus,
// nothing for assistive technology), and a strip with the fold button, the
// side's symbol and its turned label stands over it.
Item {
    id: panel

    required property WorkflowWorkspacePresenter presenter
    required property bool automated
    property bool collapsed: false
    property bool reduceMotion: Theme.reduceMotion
    // The content's item; it fills the content area.
    default property alias content: area.data

    clip: true

    Rectangle {
        anchors.fill: parent
        color: Theme.workspaceSurface
    }
    Item {
        id: area

        objectName: "workspacePanelContent"
        width: Math.max(panel.width, 300)
        height: panel.height
        opacity: panel.collapsed ? 0 : 1
        visible: opacity > 0
        enabled: !panel.collapsed
        Accessible.ignored: panel.collapsed

        Behavior on opacity {
            enabled: !panel.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
    }
    Column {
        id: strip

        objectName: "workspacePanelStrip"
        visible: panel.collapsed
        width: 56
        topPadding: 24
        spacing: 20

        WorkspacePanelToggle {
            anchors.horizontalCenter: parent.horizontalCenter
            presenter: panel.presenter
            automated: panel.automated
            collapsed: true
        }
        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: panel.automated ? "sparkles" : "person"
            pixelSize: 16
            color: Theme.secondaryInk
        }
        Item {
            width: 56
            height: 100

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.centerIn: parent
                rotation: -90
                text: panel.automated ? "Automated" : "Manual"
                font: Theme.font(12, Font.Medium)
                color: Theme.secondaryInk
            }
        }
    }
}
