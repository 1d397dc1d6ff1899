import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A title of the menu bar that opens its menu beneath it.
TavrinPlainButton {
    id: title

    property Menu menu

    leftPadding: 8
    rightPadding: 8
    implicitHeight: 24
    // Opening a menu leaves the keyboard focus where it was.
    focusPolicy: Qt.NoFocus
    font: Theme.font(12)
    Accessible.role: Accessible.MenuItem

    onClicked: menu.popup(title, 0, title.height)
    Component.onCompleted: menu.parent = title
}
