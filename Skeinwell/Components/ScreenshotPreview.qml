import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The enlarged preview of a screenshot: a fixed 740 × 650 dialog window,
// modal for the window it covers (taller than the main window may be).
// "Done", Escape and the window manager's close all dismiss it.
Window {
    id: preview

    required property var image

    signal dismissed()

    objectName: "screenshotPreview"
    title: image.previewTitle
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: 740
    height: 650
    minimumWidth: 740
    maximumWidth: 740
    minimumHeight: 650
    maximumHeight: 650
    color: Theme.canvas
    visible: true

    onClosing: preview.dismissed()

    // Hidden at once: the loader that owns the window deletes it only when
    // the event loop next runs, and until then it would stay on screen.
    function dismiss() {
        preview.visible = false
        preview.dismissed()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: preview.dismiss()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: preview.image.previewTitle
                font: Theme.headline
                color: Theme.ink
            }
            Item { Layout.fillWidth: true }
            TavrinButton {
                text: "Done"
                focus: true
                onClicked: preview.dismiss()
            }
        }
        Image {
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: "image://screenshot/" + encodeURIComponent(preview.image.id)
            sourceSize: Qt.size(700, 560)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: preview.image.previewNote
            font: Theme.caption
            color: Theme.secondaryInk
        }
    }
}
