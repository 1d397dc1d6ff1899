import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// Asks before all local history is deleted. "Delete local history" starts
// the deletion; "Cancel", Escape or any other way out only closes it.
Dialog {
    id: confirmation

    required property DashboardState dashboard

    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 64 : 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    // The dialog's name for assistive technology; the message says the rest.
    title: "Delete local history"
    header: null
    background: Rectangle {
        color: Theme.cardSurface
        radius: 12
        border.width: 1
        border.color: Theme.outlineColor
    }

    function follow() {
        if (dashboard.showClear && !visible)
            open()
        else if (!dashboard.showClear && visible)
            close()
    }

    Connections {
        target: confirmation.dashboard
        function onShowClearChanged() { confirmation.follow() }
    }
    Component.onCompleted: {
        // Qt gives a dialog's title to no one for assistive technology.
        contentItem.parent.Accessible.name = title
        follow()
    }
    onOpened: keyboard.enter(cancelButton)
    onClosed: {
        dashboard.showClear = false
        keyboard.leave()
    }

    contentItem: Text {
        id: message

        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: "Delete all local history and suggestions? Observation will stop. This cannot be undone."
        wrapMode: Text.Wrap
        font: Theme.headline
        color: Theme.ink
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 36

        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            TavrinButton {
                id: cancelButton

                text: "Cancel"
                onClicked: confirmation.close()
            }
            TavrinButton {
                text: "Delete local history"
                prominent: true
                destructive: true
                onClicked: confirmation.dashboard.deleteHistory()
            }
        }
        // The keyboard stays in the dialog while it is open.
        TabCycle {
            id: keyboard
            scope: confirmation.contentItem.parent
            head: cancelButton
        }
    }
}
