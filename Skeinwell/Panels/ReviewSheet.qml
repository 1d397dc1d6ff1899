import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Skeinwell

// The modal sheet in which the owner reviews observations before a manual
// analysis: shown while the dashboard holds a pending input; any way of
// dismissing it clears that input.
Popup {
    id: sheet

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 64 : 760, 760)
    height: Math.min(parent ? parent.height - 48 : 620, 620)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    // Qt names no popup for assistive technology: its frame stands for it.
    background: Rectangle {
        Accessible.role: Accessible.Dialog
        Accessible.name: "Review observations"
        color: Theme.observeSurface
        radius: 12
        border.width: 1
        border.color: Theme.outlineColor
    }

    function follow() {
        if (dashboard.hasPendingAnalysis && !opened)
            open()
        else if (!dashboard.hasPendingAnalysis && visible)
            close()
    }

    Connections {
        target: sheet.dashboard
        function onPendingAnalysisChanged() { sheet.follow() }
    }
    Component.onCompleted: follow()
    onClosed: dashboard.cancelReview()

    contentItem: Loader {
        active: sheet.dashboard.hasPendingAnalysis
        sourceComponent: AnalysisReview {
            model: sheet.model
            dashboard: sheet.dashboard
            sidebar: sheet.sidebar
        }
    }
}
