import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// One way of doing the work, in the comparison: the heading with the fold
// button, then in a scrolling area the title, the owner's open question
// (automated side), the map and the button into the setup; the time at the
// foot.
Item {
    id: column

    required property WorkflowWorkspacePresenter presenter
    required property bool automated

    WorkspaceHeading {
        id: heading

        width: column.width
        title: column.automated ? "Automated" : "Manual"
        icon: column.automated ? "sparkles" : "person"

        WorkspacePanelToggle {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            presenter: column.presenter
            automated: column.automated
            collapsed: false
        }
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
        ScrollBar.vertical.Accessible.name: column.automated ? "Automated" : "Manual"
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

            StatusBadge {
                visible: column.presenter.isDemo
                text: "EXAMPLE"
                color: Theme.accent
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: column.automated ? "automatedTitle" : "manualTitle"
                width: parent.width - 48
                text: column.automated ? column.presenter.automatedTitle : column.presenter.manualTitle
                font: Theme.font(15)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: titleMetrics.height + 4

                FontMetrics {
                    id: titleMetrics

                    font: Theme.font(15)
                }
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "automatedQuestion"
                visible: column.automated && column.presenter.setupNeedsInput
                width: parent.width - 48
                text: column.presenter.question
                font: Theme.font(13)
                color: Theme.secondaryInk
                wrapMode: Text.Wrap
            }
            ComparisonWorkflowMap {
                width: parent.width - 48
                steps: column.automated ? column.presenter.automatedSteps : column.presenter.manualSteps
                showsConnectors: column.automated || column.presenter.manualShowsConnectors
            }
            TavrinButton {
                objectName: "buildWorkflowButton"
                visible: column.automated
                text: column.presenter.buildLabel
                onClicked: column.presenter.buildWorkflow()
            }
        }
    }
    WorkspaceTimingFooter {
        id: footer

        y: column.height - height
        width: column.width
        time: column.automated ? column.presenter.automatedTime : column.presenter.manualTime
        caption: column.automated ? "Time estimated" : "Time observed"
    }
}
