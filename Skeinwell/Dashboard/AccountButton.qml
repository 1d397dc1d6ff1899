import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The account row of the sidebar: toggles the account popover, which opens
// at the row's trailing edge. A click elsewhere or Escape closes it.
TavrinRowButton {
    id: button

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    text: "Account"
    selected: dashboard.showAccount
    foreground: Theme.secondaryInk
    leftPadding: 8
    rightPadding: 8
    implicitHeight: Math.max(44, implicitContentHeight)
    Accessible.name: "Your account"
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "Your account"

    onClicked: dashboard.showAccount = !dashboard.showAccount

    contentItem: RowLayout {
        spacing: 10

        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 16

            Symbol {
                anchors.centerIn: parent
                name: "person.crop.circle"
                pixelSize: 16
                color: Theme.secondaryInk
            }
        }
        Text {
            text: "Account"
            font: Theme.font(12)
            color: Theme.secondaryInk
        }
        Item { Layout.fillWidth: true }
    }

    Popup {
        id: popover

        x: button.width + 8
        y: Math.min(0, button.height - height)
        width: 380
        padding: 20
        // Pressing the row itself is left to the row, which closes it.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            color: Theme.observeSurface
            radius: 10
            border.width: 1
            border.color: Theme.outlineColor
        }

        function follow() {
            if (button.dashboard.showAccount && !visible)
                open()
            else if (!button.dashboard.showAccount && visible)
                close()
        }

        Connections {
            target: button.dashboard
            function onShowAccountChanged() { popover.follow() }
        }
        Component.onCompleted: {
            // Qt gives a popup no name of its own for assistive technology.
            contentItem.parent.Accessible.name = "Your account"
            follow()
        }
        onClosed: button.dashboard.showAccount = false

        contentItem: AccountView {
            model: button.model
            dashboard: button.dashboard
            sidebar: button.sidebar
        }
    }
}
