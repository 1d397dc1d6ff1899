import QtQuick
import Skeinwell

// An address of a guide: a link the browser opens when it is a web
// address, else the address as plain text.
Item {
    id: guideLink

    // {"opens", "address", "host"} as the presenters give it.
    property var link: ({})
    // The link's title; the address itself is shown when it is no link.
    property string title
    property font font: Theme.font(12)

    implicitWidth: guideLink.link.opens ? button.implicitWidth : plain.implicitWidth
    implicitHeight: guideLink.link.opens ? button.implicitHeight : plain.implicitHeight

    TavrinPlainButton {
        id: button

        visible: guideLink.link.opens === true
        text: guideLink.title
        font: guideLink.font
        foreground: Theme.accent
        implicitHeight: contentItem.implicitHeight + 4
        Accessible.role: Accessible.Link
        onClicked: Qt.openUrlExternally(guideLink.link.address)
    }
    TextEdit {
        id: plain

        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: guideLink.link.opens === false
        width: guideLink.width
        text: guideLink.link.address !== undefined ? guideLink.link.address : ""
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        font: guideLink.font
        color: Theme.secondaryInk
        selectionColor: Theme.outlineColor
        selectedTextColor: Theme.ink
    }
}
