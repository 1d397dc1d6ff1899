import QtQuick
import QtQuick.Layouts
import Skeinwell

// The row that opens and closes a disclosure: a chevron, the label, and
// the whole row's width to click. An open row stays highlighted.
TavrinRowButton {
    id: control

    property bool expanded: false
    // The label; a text label is drawn when none is given.
    property Component label: null
    property font labelFont: Theme.font(12, Font.Medium)

    signal toggled()

    selected: expanded
    leftPadding: 8
    rightPadding: 8
    implicitHeight: Math.max(36, implicitContentHeight)
    Accessible.role: Accessible.Button
    Accessible.description: expanded ? "Expanded" : "Collapsed"

    onClicked: {
        expanded = !expanded
        toggled()
    }

    contentItem: RowLayout {
        spacing: 8

        Symbol {
            name: control.expanded ? "chevron.down" : "chevron.right"
            pixelSize: 10
            color: control.foreground
            Layout.preferredWidth: 12
        }
        Loader {
            sourceComponent: control.label !== null ? control.label : textLabel
            Layout.fillWidth: control.label !== null
        }
        Item { Layout.fillWidth: true }
    }

    Component {
        id: textLabel

        Text {
            text: control.text
            font: control.labelFont
            color: control.foreground
        }
    }
}
