import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Skeinwell

// The modal sheet in which the owner reviews observations before a manual
// analysis: shown while the dashboard holds a pending input; any way of
// dismissing it clears that input. It takes the keyboard when it opens,
// keeps Tab inside, and gives the focus back when it closes.
Popup {
    id: sheet

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 64 : 760, 760)
    height: Math.min(parent ? parent.height - 48 : 620, 620)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    background: Rectangle {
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
    Component.onCompleted: {
        // Qt gives a popup no name of its own for assistive technology.
        contentItem.parent.Accessible.name = "Review observations"
        follow()
    }
    // The content is made when the input arrives, after the sheet opens.
    onOpened: Qt.callLater(() => keyboard.enter(null))
    onClosed: {
        dashboard.cancelReview()
        keyboard.leave()
    }

    TabCycle {
        id: keyboard
        scope: sheet.contentItem.parent
    }

    contentItem: Loader {
        active: sheet.dashboard.hasPendingAnalysis
        sourceComponent: AnalysisReview {
            model: sheet.model
            dashboard: sheet.dashboard
            sidebar: sheet.sidebar
        }
    }
}
