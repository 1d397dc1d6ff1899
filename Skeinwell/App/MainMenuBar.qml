import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The window's menu bar (X11 has no global one): "Tavrin" with Settings…
// and Quit Tavrin, "Edit" with the text commands for the focused text
// control. Settings… and Quit Tavrin also answer Ctrl+, and Ctrl+Q; the
// Edit keys are the text control's own, so each acts once.
Rectangle {
    id: bar

    // The application delegate: opens Settings and quits.
    required property QtObject shell
    // The window whose focused text control the Edit menu acts on.
    required property Window window

    // The text control that had the keyboard focus when a menu opened: the
    // open menu holds the focus while it is shown.
    property Item editTarget: null

    implicitHeight: 28
    color: Theme.canvas
    Accessible.role: Accessible.MenuBar

    function rememberFocus() {
        bar.editTarget = bar.window.activeFocusItem
    }
    function editFocusedText(operation) {
        const item = bar.editTarget
        if (item && typeof item[operation] === "function")
            item[operation]()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        MainMenuTitle {
            text: "Tavrin"
            menu: MainMenu {
                onAboutToShow: bar.rememberFocus()
                MainMenuItem {
                    text: "Settings…"
                    shortcutText: "Ctrl+,"
                    onTriggered: bar.shell.openSettings()
                }
                MenuSeparator {
                    contentItem: Rectangle { implicitHeight: 1; color: Theme.outlineColor }
                }
                MainMenuItem {
                    text: "Quit Tavrin"
                    shortcutText: "Ctrl+Q"
                    onTriggered: bar.shell.quit()
                }
            }
        }
        MainMenuTitle {
            text: "Edit"
            menu: MainMenu {
                onAboutToShow: bar.rememberFocus()
                MainMenuItem { text: "Cut"; shortcutText: "Ctrl+X"; onTriggered: bar.editFocusedText("cut") }
                MainMenuItem { text: "Copy"; shortcutText: "Ctrl+C"; onTriggered: bar.editFocusedText("copy") }
                MainMenuItem { text: "Paste"; shortcutText: "Ctrl+V"; onTriggered: bar.editFocusedText("paste") }
                MainMenuItem { text: "Select All"; shortcutText: "Ctrl+A"; onTriggered: bar.editFocusedText("selectAll") }
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: bar.shell.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: bar.shell.quit()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.outlineColor
    }
}
