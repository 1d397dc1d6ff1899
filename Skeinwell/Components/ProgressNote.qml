import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// A small indeterminate progress indicator beside what is being waited for.
// The spinner runs only while the note is shown; a screen reader reads the
// text as the progress it is.
RowLayout {
    id: note

    property string text
    // Under an open panel the note is not read out.
    property bool inert: false

    spacing: 8

    BusyIndicator {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        padding: 0
        running: note.visible
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        visible: note.text !== ""
        text: note.text
        font: Theme.font(11)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: note.text
        Accessible.description: "In progress"
        Accessible.ignored: note.inert
    }
}
