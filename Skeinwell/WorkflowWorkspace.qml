import QtQuick
import Skeinwell

// Stand-in for the workspace of one suggestion: its input properties as the
// workflow area hands them in, and only the title shown, until the
// workspace views replace it.
Item {
    objectName: "workflowWorkspace"
    // What it can do with its suggestion (research, cancel, clarify, feedback).
    property WorkspaceActions actions: null
    // The suggestion: id, title, summary and evidence ids.
    property var item: ({})
    property int entryCount: 0
    property bool isDemo: false
    property var timingRevision: 0
    property int diagnosticCount: 0
    property string memory: ""
    property bool hasBusinessMemory: false
    property string modelName: ""
    property string accountScope: ""
    // The task memory's version of the suggestion, when there is one.
    property var setupCandidateTitle: undefined

    Text {
        x: 24
        y: 24
        width: parent.width - 48
        text: parent.item.title !== undefined ? parent.item.title : ""
        font: Theme.font(16, Font.Medium)
        color: Theme.ink
        elide: Text.ElideRight
    }
}
