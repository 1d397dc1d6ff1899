import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// One column of the example comparison: heading, the "Example" label, the
// summary and the map in a scrolling area, and the example time at the foot.
Rectangle {
    id: column

    property string title
    property string icon
    property string summary
    property var steps: []
    property string time

    color: Theme.workspaceSurface

    WorkspaceHeading {
        id: heading

        width: column.width
        title: column.title
        icon: column.icon
    }
    ScrollView {
        id: scroll

        y: heading.height
        width: column.width
        height: column.height - heading.height - footer.height
        clip: true
        contentWidth: availableWidth
        // A track only where there is something to scroll.
        ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.vertical.Accessible.name: column.title
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        // Tab brings each control into view, a guide's pages included; the
        // page keys move the column.
        KeyboardScroll {
            flickable: scroll.contentItem
            keys: column
        }

        Column {
            width: scroll.availableWidth
            padding: 24
            spacing: 22

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Example"
                font: Theme.font(11, Font.Medium)
                color: Theme.secondaryInk
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width - 48
                text: column.summary
                font: Theme.font(15)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: summaryMetrics.height + 4

                FontMetrics {
                    id: summaryMetrics

                    font: Theme.font(15)
                }
            }
            ComparisonWorkflowMap {
                width: parent.width - 48
                steps: column.steps
                showsConnectors: true
            }
        }
    }
    WorkspaceTimingFooter {
        id: footer

        y: column.height - height
        width: column.width
        time: column.time
        caption: "Example time estimate"
    }
}
