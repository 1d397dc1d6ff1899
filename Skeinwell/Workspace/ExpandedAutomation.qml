import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The automated panel while the owner builds the automation: a header with
// the way back, the setup details in a scrolling area, and the feedback row.
Item {
    id: expanded

    required property WorkflowWorkspacePresenter presenter

    Item {
        id: header

        width: expanded.width
        height: 40 + 36

        WorkspaceLabel {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            title: "Automated"
            icon: "sparkles"
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            TavrinPlainButton {
                id: back

                anchors.verticalCenter: parent.verticalCenter
                text: "Back to comparison"
                onClicked: expanded.presenter.backToComparison()

                contentItem: Row {
                    spacing: 6

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.left"
                        pixelSize: 12
                        color: Theme.secondaryInk
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: back.text
                        font: Theme.font(12)
                        color: Theme.secondaryInk
                    }
                }
            }
            WorkspacePanelToggle {
                anchors.verticalCenter: parent.verticalCenter
                presenter: expanded.presenter
                automated: true
                collapsed: false
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.outlineColor
        }
    }
    ScrollView {
        id: scroll

        y: header.height
        width: expanded.width
        height: expanded.height - header.height - feedbackRow.height
        clip: true
        contentWidth: availableWidth
        // A track only where there is something to scroll.
        ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.vertical.Accessible.name: "Automated"
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        // Tab brings each control into view, a guide's pages included; the
        // page keys move the column.
        KeyboardScroll {
            flickable: scroll.contentItem
            keys: expanded
        }

        Column {
            width: scroll.availableWidth
            padding: 24
            spacing: 24

            SetupDetails {
                objectName: "setupDetails"
                width: parent.width - 48
                presenter: expanded.presenter
            }
        }
    }
    Item {
        id: feedbackRow

        objectName: "feedbackRow"
        y: expanded.height - height
        width: expanded.width
        visible: expanded.presenter.showsFeedback
        height: visible ? buttons.implicitHeight + 16 + 24 : 0

        Row {
            id: buttons

            x: 24
            y: 16
            spacing: 16

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: "Was this useful?"
                font: Theme.font(12)
                color: Theme.secondaryInk
            }
            WorkspaceFeedbackButton {
                anchors.verticalCenter: parent.verticalCenter
                presenter: expanded.presenter
                title: "Useful"
                value: "useful"
            }
            WorkspaceFeedbackButton {
                anchors.verticalCenter: parent.verticalCenter
                presenter: expanded.presenter
                title: "Not useful"
                value: "dismissed"
            }
        }
    }
}
