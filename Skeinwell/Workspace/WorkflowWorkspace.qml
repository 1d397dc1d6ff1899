import QtQuick
import Skeinwell

// The workspace of one suggestion: the manual way as observed beside the
// proposed automation, each in a panel that folds into a strip; the
// automated panel opens the expanded automation where the owner builds it.
Item {
    id: workspace

    objectName: "workflowWorkspace"

    required property WorkflowWorkspacePresenter presenter
    // Folding without animation; the desktop's setting unless a test pins it.
    property bool reduceMotion: Theme.reduceMotion

    readonly property real manualTarget: presenter.manualPanelWidth(width, presenter.manualCollapsed,
        presenter.automatedCollapsed)
    readonly property real automatedTarget: presenter.automatedPanelWidth(width, presenter.manualCollapsed,
        presenter.automatedCollapsed)
    // A fold moves the divider from where the previous folds had it; a
    // resize of the window follows at once.
    property bool shownManualCollapsed: false
    property bool shownAutomatedCollapsed: false
    property real foldFromManual: 0
    property real foldFromAutomated: 0
    property real foldProgress: 1
    // The automated panel's content is built one event-loop pass after the
    // rest: each column takes tens of milliseconds to build, so the window
    // answers between the two halves of a new workspace.
    property bool automatedContentShown: false

    Component.onCompleted: Qt.callLater(() => workspace.automatedContentShown = true)

    function panelWidth(from, target) {
        return foldAnimation.running ? from + (target - from) * foldProgress : target
    }

    Connections {
        target: workspace.presenter

        function onViewStateChanged() {
            const manual = workspace.presenter.manualCollapsed
            const automated = workspace.presenter.automatedCollapsed
            if (manual === workspace.shownManualCollapsed && automated === workspace.shownAutomatedCollapsed)
                return
            if (!workspace.reduceMotion) {
                workspace.foldFromManual = workspace.presenter.manualPanelWidth(workspace.width,
                    workspace.shownManualCollapsed, workspace.shownAutomatedCollapsed)
                workspace.foldFromAutomated = workspace.presenter.automatedPanelWidth(workspace.width,
                    workspace.shownManualCollapsed, workspace.shownAutomatedCollapsed)
                foldAnimation.restart()
            }
            workspace.shownManualCollapsed = manual
            workspace.shownAutomatedCollapsed = automated
        }
    }
    NumberAnimation {
        id: foldAnimation

        target: workspace
        property: "foldProgress"
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.InOutQuad
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.workspaceSurface
    }
    WorkspacePanel {
        id: manualPanel

        objectName: "manualPanel"
        height: workspace.height
        width: workspace.panelWidth(workspace.foldFromManual, workspace.manualTarget)
        presenter: workspace.presenter
        automated: false
        collapsed: workspace.presenter.manualCollapsed
        reduceMotion: workspace.reduceMotion

        WorkspaceColumn {
            objectName: "manualColumn"
            anchors.fill: parent
            presenter: workspace.presenter
            automated: false
        }
    }
    Rectangle {
        x: manualPanel.width
        width: 1
        height: workspace.height
        color: Theme.outlineColor
    }
    WorkspacePanel {
        id: automatedPanel

        objectName: "automatedPanel"
        x: manualPanel.width + 1
        height: workspace.height
        width: workspace.panelWidth(workspace.foldFromAutomated, workspace.automatedTarget)
        presenter: workspace.presenter
        automated: true
        collapsed: workspace.presenter.automatedCollapsed
        reduceMotion: workspace.reduceMotion

        // The comparison's column or the expanded automation: a new
        // `showingWhy` replaces the content, folding never does.
        Loader {
            objectName: "automatedContent"
            anchors.fill: parent
            active: workspace.automatedContentShown
            sourceComponent: workspace.presenter.showingWhy ? expandedContent : columnContent
        }
    }

    Component {
        id: columnContent

        WorkspaceColumn {
            objectName: "automatedColumn"
            presenter: workspace.presenter
            automated: true
        }
    }
    Component {
        id: expandedContent

        ExpandedAutomation {
            objectName: "expandedAutomation"
            presenter: workspace.presenter
        }
    }
}
