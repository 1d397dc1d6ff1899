import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A panel's fold button: a chevron pointing the way the divider will move,
// named as its tooltip ("Collapse Manual", "Expand Automated", …).
TavrinPlainButton {
    id: toggle

    required property WorkflowWorkspacePresenter presenter
    required property bool automated
    required property bool collapsed

    text: (collapsed ? "Expand " : "Collapse ") + (automated ? "Automated" : "Manual")
    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: text
    ToolTip.delay: 600
    onClicked: presenter.togglePanel(automated)

    contentItem: Item {
        implicitWidth: 28
        implicitHeight: 28

        Symbol {
            anchors.centerIn: parent
            name: toggle.automated === toggle.collapsed ? "chevron.left" : "chevron.right"
            pixelSize: 12
            color: Theme.secondaryInk
        }
    }
}
