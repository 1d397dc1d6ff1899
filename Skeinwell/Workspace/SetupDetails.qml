import QtQuick
import Skeinwell

// What the owner does next to build the automation, inside the expanded
// automation. Empty for now: the guide views fill it.
Column {
    required property WorkflowWorkspacePresenter presenter

    spacing: 24
}
