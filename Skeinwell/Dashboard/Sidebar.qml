import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The dashboard's left column: the wordmark, the review status with the
// actions the situation asks for, and the navigation rows with the account
// button at the bottom.
Rectangle {
    id: column

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // While a panel covers the dashboard: hidden from accessibility.
    property bool inert: false

    implicitWidth: 172
    color: Theme.navigationSurface

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Layout.bottomMargin: 28

            TavrinWordmark {
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                Accessible.ignored: column.inert
            }
        }

        ScrollView {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            ScrollBar.vertical.Accessible.name: "Review status"
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 20

                // The history is read off the GUI thread; until it is in,
                // observation waits and the lists are empty.
                RowLayout {
                    objectName: "historyLoading"
                    Layout.fillWidth: true
                    visible: column.model.isLoadingHistory === true
                    spacing: 6

                    BusyIndicator {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        running: parent.visible
                        Accessible.ignored: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Loading your history…"
                        font: Theme.font(11)
                        color: Theme.secondaryInk
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: column.inert
                    }
                }
                ReviewStatus {
                    Layout.fillWidth: true
                    visible: column.sidebar.showsReviewStatus
                    dashboard: column.dashboard
                    sidebar: column.sidebar
                    inert: column.inert
                }
                TavrinButton {
                    visible: column.sidebar.showsCheckAccess
                    text: "Check screen access"
                    Accessible.ignored: column.inert
                    onClicked: column.dashboard.openPanel("Settings")
                }
                TavrinButton {
                    visible: column.sidebar.showsSignIn
                    text: "Sign in"
                    Accessible.ignored: column.inert
                    onClicked: column.dashboard.showAccount = true
                }
                // Own key in use, none saved: nothing else would say why no
                // suggestion ever comes.
                TavrinPlainButton {
                    id: keyNeeded

                    objectName: "keyNeeded"
                    Layout.fillWidth: true
                    visible: column.sidebar.showsKeyNeeded
                    text: "Suggestions need an OpenAI API key. Add it in Settings."
                    foreground: Theme.accent
                    Accessible.role: Accessible.Link
                    Accessible.ignored: column.inert
                    contentItem: Text {
                        text: keyNeeded.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.underline: keyNeeded.hovered
                        color: keyNeeded.foreground
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: column.dashboard.openSettingsAt("apiKey")
                }
                TavrinPlainButton {
                    id: analysisDetails

                    visible: column.sidebar.showsAnalysisDetails
                    text: "Analysis details"
                    font: Theme.font(11)
                    foreground: Theme.accent
                    Accessible.role: Accessible.Link
                    Accessible.ignored: column.inert
                    contentItem: Text {
                        text: analysisDetails.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.underline: analysisDetails.hovered
                        color: analysisDetails.foreground
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: column.dashboard.openPanel("Diagnostics")
                }
                StatusBadge {
                    visible: column.sidebar.showsExamplePreview
                    text: "EXAMPLE DATA"
                    color: Theme.accent
                    Accessible.ignored: column.inert
                }
                TavrinButton {
                    visible: column.sidebar.showsExamplePreview
                    text: "Exit preview"
                    Accessible.ignored: column.inert
                    onClicked: column.sidebar.exitPreview()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            spacing: 4

            NavRow {
                Layout.fillWidth: true
                title: "Activity"
                symbol: "clock"
                model: column.model
                dashboard: column.dashboard
                Accessible.ignored: column.inert
            }
            NavRow {
                Layout.fillWidth: true
                title: "Settings"
                symbol: "gearshape"
                model: column.model
                dashboard: column.dashboard
                Accessible.ignored: column.inert
            }
            AccountButton {
                Layout.fillWidth: true
                visible: column.sidebar.showsAccountButton
                model: column.model
                dashboard: column.dashboard
                sidebar: column.sidebar
                Accessible.ignored: column.inert
            }
        }
    }
}
