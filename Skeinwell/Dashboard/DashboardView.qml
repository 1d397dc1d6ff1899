import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The dashboard: the sidebar beside the workflow area, and over them the
// first-start card until it is put away, the floating panel, the review sheet, the model's error alert and the
// delete-history confirmation.
//
// Slots other views fill, each a file of its own that receives `model`,
// `dashboard` and `sidebar`:
// - WorkflowArea: the workflow list and the chosen workflow's workspace;
// - UtilityOverlay: the floating panel while `dashboard.utility` names one;
// - AnalysisReview: the review sheet's content while
//   `dashboard.hasPendingAnalysis`;
// - AccountView: the account popover's content (see AccountButton).
Item {
    id: view

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // While a panel is open the columns take no clicks and are hidden from
    // accessibility (never disabled, which would dim them).
    readonly property bool panelOpen: dashboard.utility !== ""

    implicitWidth: 1180
    implicitHeight: 760

    Component.onCompleted: dashboard.appear()

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    RowLayout {
        id: columns

        anchors.fill: parent
        spacing: 0

        Sidebar {
            Layout.preferredWidth: 172
            Layout.fillHeight: true
            model: view.model
            dashboard: view.dashboard
            sidebar: view.sidebar
            inert: view.panelOpen
        }
        WorkflowArea {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 6
            model: view.model
            dashboard: view.dashboard
            sidebar: view.sidebar
            inert: view.panelOpen
        }
    }
    // Over the workspace's top corner, clear of the sidebar and the list.
    FirstStartCard {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        width: Math.min(implicitWidth, parent.width - 172 - 200 - 48)
        dashboard: view.dashboard
        inert: view.panelOpen
    }
    MouseArea {
        anchors.fill: columns
        visible: view.panelOpen
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Loader {
        id: overlay

        anchors.fill: parent
        active: view.panelOpen
        sourceComponent: UtilityOverlay {
            model: view.model
            dashboard: view.dashboard
            sidebar: view.sidebar
            activityContent: Component {
                ActivityView {
                    model: view.model
                    dashboard: view.dashboard
                    sidebar: view.sidebar
                }
            }
            settingsContent: Component {
                SettingsPanel {
                    model: view.model
                    dashboard: view.dashboard
                    sidebar: view.sidebar
                }
            }
            diagnosticsContent: Component {
                DiagnosticsPanel { model: view.model }
            }
        }
    }

    ReviewSheet {
        model: view.model
        dashboard: view.dashboard
        sidebar: view.sidebar
    }
    ErrorAlert {
        model: view.model
    }
    DeleteHistoryConfirmation {
        dashboard: view.dashboard
    }
}
