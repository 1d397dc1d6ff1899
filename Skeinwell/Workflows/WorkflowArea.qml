import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The right-hand side of the dashboard: the workflow list beside the
// chosen workflow's workspace, on the grouped surface.
GroupedWorkspace {
    id: area

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // While a panel covers the dashboard: hidden from accessibility.
    property bool inert: false
    readonly property WorkflowListPresenter workflows: dashboard.workflows

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: list

            Layout.preferredWidth: 200
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            // A track only where there is something to scroll.
            ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.vertical.Accessible.name: "Workflows"
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            Accessible.role: Accessible.List
            Accessible.name: "Workflows"
            Accessible.ignored: area.inert
            background: Rectangle { color: Theme.observeSurface }

            Column {
                width: list.availableWidth
                padding: 14
                spacing: 8

                // Only while there is no suggestion: a fixed example, not a
                // button.
                Rectangle {
                    visible: !area.workflows.hasSelection
                    width: parent.width - 28
                    height: example.implicitHeight + 24
                    radius: 8
                    color: Theme.cardSurface

                    Column {
                        id: example

                        x: 10
                        y: 12
                        width: parent.width - 20
                        spacing: 5

                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Example workflow"
                            font: Theme.font(12, Font.Medium)
                            color: Theme.ink
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            text: "Enquiries to a spreadsheet"
                            font: Theme.font(11)
                            color: Theme.secondaryInk
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }

                // Suggestions kept but not listed yet, and where they are.
                TavrinPlainButton {
                    id: heldIdeas

                    visible: area.workflows.heldIdeas !== ""
                    width: parent.width - 28
                    text: area.workflows.heldIdeas
                    foreground: Theme.secondaryInk
                    Accessible.ignored: area.inert
                    contentItem: Text {
                        text: heldIdeas.text
                        font: Theme.font(11)
                        color: heldIdeas.foreground
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    onClicked: area.dashboard.openPanel("Activity")
                }

                Repeater {
                    model: area.workflows

                    delegate: TavrinRowButton {
                        id: row

                        required property string workflowID
                        required property string title
                        required property bool selected

                        width: parent.width - 28
                        text: title
                        // Which suggestion the workspace shows, for a screen
                        // reader as for the eye.
                        Accessible.selectable: true
                        Accessible.selected: selected
                        ToolTip.visible: hovered
                        ToolTip.text: title
                        ToolTip.delay: 600
                        onClicked: area.workflows.select(workflowID)

                        contentItem: Text {
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 12
                            bottomPadding: 12
                            text: row.title
                            font: Theme.font(12, row.selected ? Font.Medium : Font.Normal)
                            color: row.selected ? Theme.ink : Theme.secondaryInk
                            // Two lines before a title is cut: one line
                            // of the narrow list cut most titles short.
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 2
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.outlineColor
        }
        Item {
            id: host

            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.ignored: area.inert

            // The suggestion whose workspace is shown follows the list's
            // choice one event-loop pass later: a list of many suggestions
            // and a workspace each take tens of milliseconds to build, so a
            // new result (the history loaded, say) is built in two passes
            // and the window answers in between.
            property string shownID: ""

            Binding {
                target: host
                property: "shownID"
                value: area.workflows.selectedID
                delayed: true
            }

            // One workspace per shown suggestion: a new id builds a new
            // workspace, a new result with the same id only updates it.
            Repeater {
                model: [host.shownID]

                delegate: Loader {
                    id: workspace

                    required property string modelData

                    width: host.width
                    height: host.height
                    sourceComponent: modelData === "" ? exampleWorkspace : workflowWorkspace
                }
            }
        }
    }

    Component {
        id: exampleWorkspace

        ExampleWorkflowWorkspace {}
    }
    Component {
        id: workflowWorkspace

        WorkflowWorkspace {
            id: built

            presenter: area.workflows.makeWorkspacePresenter(built)
        }
    }
}
