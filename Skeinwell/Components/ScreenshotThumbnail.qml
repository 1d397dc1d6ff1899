import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A screenshot's thumbnail button (110 × 76) that opens its enlarged
// preview in a dialog window of its own. `image` is the screenshot as the
// lists give it ("id", "previewTitle", "previewNote"); `enlarged` is true
// while the preview is open. The picture is decoded off the GUI thread; one
// that does not decode leaves the frame empty and everything still works.
TavrinPlainButton {
    id: thumbnail

    required property var image
    property bool enlarged: false

    implicitWidth: 110
    implicitHeight: 76
    Accessible.name: "Preview screenshot"
    ToolTip.visible: hovered
    ToolTip.text: "Preview screenshot"
    ToolTip.delay: 600
    hoverEnabled: true

    onClicked: enlarged = true

    contentItem: Rectangle {
        color: Theme.secondarySurface
        radius: 6

        Image {
            anchors.fill: parent
            source: "image://screenshot/" + encodeURIComponent(thumbnail.image.id)
            sourceSize: Qt.size(220, 152)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
    }

    // Lives only as long as the thumbnail: a screenshot that goes takes its
    // open preview with it.
    Loader {
        active: thumbnail.enlarged
        sourceComponent: ScreenshotPreview {
            image: thumbnail.image
            transientParent: thumbnail.Window.window
            onDismissed: thumbnail.enlarged = false
        }
    }
}
