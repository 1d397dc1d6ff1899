import QtQuick
import Skeinwell

// A collapsible section of further information: a disclosure row with the
// title and, while open, the content in 12-pixel secondary text that can be
// selected. Starts closed each time it is shown.
Column {
    id: section

    property string title
    // A paragraph shown as the content when no `content` is given.
    property string text
    property bool expanded: false
    default property Component content

    spacing: 0

    DisclosureButton {
        width: section.width
        text: section.title
        labelFont: Theme.font(12, Font.Medium)
        expanded: section.expanded
        onToggled: section.expanded = expanded
    }
    Loader {
        width: section.width
        active: section.expanded
        sourceComponent: Item {
            implicitHeight: body.implicitHeight + 16

            Column {
                id: body

                x: 8
                y: 8
                width: parent.width - 16
                spacing: 10

                TextEdit {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: body.width
                    visible: section.content === null
                    text: section.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Theme.font(12)
                    color: Theme.secondaryInk
                    selectionColor: Theme.outlineColor
                    selectedTextColor: Theme.ink
                    textFormat: TextEdit.PlainText
                }
                Loader {
                    width: body.width
                    active: section.content !== null
                    sourceComponent: section.content
                }
            }
        }
    }
}
