import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The floating panel named by `dashboard.utility`, over a dimmed dashboard.
// A click on the dimmed area, "Done" or Escape closes it.
Item {
    id: overlay

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    Accessible.role: Accessible.Pane

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        Accessible.ignored: true

        MouseArea {
            anchors.fill: parent
            onClicked: overlay.dashboard.closePanel()
        }
    }

    Rectangle {
        id: card

        anchors.centerIn: parent
        width: Math.min(overlay.width - 64, 740)
        height: Math.min(overlay.height - 48, 620)
        color: Theme.observeSurface
        radius: 12
        border.width: 1
        border.color: Theme.outlineColor
        Accessible.role: Accessible.Grouping
        Accessible.name: overlay.dashboard.utility

        // Clicks on the card never reach the dimmed area.
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                Layout.preferredHeight: 36

                Text {
                    Layout.fillWidth: true
                    text: overlay.dashboard.utility
                    font: Theme.font(16, Font.Medium)
                    color: Theme.ink
                }
                TavrinButton {
                    text: "Done"
                    onClicked: overlay.dashboard.closePanel()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.outlineColor
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: overlay.dashboard.closePanel()
    }
}
