import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The model's error as the alert "Tavrin": shown while the model has an
// error; "OK", Return or Escape clears it, and a newer error replaces the
// text. While it is open the keyboard stays on it: it opens with the focus
// on "OK" and Tab never reaches the window behind it.
Dialog {
    id: alert

    required property QtObject model

    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 64 : 420)
    modal: true
    focus: true
    title: "Tavrin"
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: Theme.cardSurface
        radius: 12
        border.width: 1
        border.color: Theme.outlineColor
    }
    header: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: alert.title
        font: Theme.headline
        color: Theme.ink
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
    }

    function follow() {
        if (model.error !== "" && !visible)
            open()
        else if (model.error === "" && visible)
            close()
    }

    Connections {
        target: alert.model
        function onErrorChanged() { alert.follow() }
    }
    Component.onCompleted: {
        // Qt gives a dialog's title to no one for assistive technology.
        contentItem.parent.Accessible.name = title
        follow()
    }
    onOpened: keyboard.enter(okButton)
    onClosed: {
        model.error = ""
        keyboard.leave()
    }

    // Named for screen readers, which otherwise read only the title and "OK".
    contentItem: Text {
        objectName: "errorAlertMessage"
        text: alert.model.error
        wrapMode: Text.Wrap
        font: Theme.font(13)
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: Item {
        implicitHeight: okButton.implicitHeight + 36

        TavrinButton {
            id: okButton

            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "OK"
            prominent: true
            onClicked: alert.close()
        }
        TabCycle {
            id: keyboard
            scope: alert.contentItem.parent
            head: okButton
        }
    }
}
