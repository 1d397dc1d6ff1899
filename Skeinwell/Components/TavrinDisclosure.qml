import QtQuick
import Skeinwell

// A disclosure group: its row, and beneath it the content, which exists
// only while the group is open. Starts closed.
Column {
    id: group

    property string title
    // What assistive technology calls the row; the title unless given.
    property string accessibleName: title
    property Component label: null
    property bool expanded: false
    // The content, created when the group opens and destroyed when it closes.
    default property Component content

    spacing: 0

    DisclosureButton {
        id: row

        width: group.width
        text: group.title
        Accessible.name: group.accessibleName
        label: group.label
        onToggled: group.expanded = expanded
    }
    // The row flips its own state when clicked; this keeps it following the
    // group when the group is opened from elsewhere too.
    Binding {
        target: row
        property: "expanded"
        value: group.expanded
    }
    Loader {
        width: group.width
        active: group.expanded
        sourceComponent: group.content
    }
}
