import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// "Useful" or "Not useful": marked while the suggestion carries its value.
// Pressing it always sends the value, also when it is already marked.
TavrinRowButton {
    id: button

    required property WorkflowWorkspacePresenter presenter
    required property string title
    required property string value

    selected: presenter.feedbackValue === value
    // Read here so the label follows each rebuild of the workspace.
    text: {
        presenter.feedbackValue
        return presenter.feedbackLabel(title, value)
    }
    font: Theme.font(12)
    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(34, implicitContentHeight)
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: selected
    // The button's own state is what a screen reader connected before the
    // button was made is told (it overwrites the attached values). A press
    // toggles it; the presenter's value decides it again.
    checkable: true
    checked: selected
    onClicked: {
        presenter.feedback(value)
        checked = Qt.binding(() => button.selected)
    }

    // Outlined like the other buttons, so the pair reads as two choices
    // and not as a line of text; the chosen one is filled and outlined
    // in the accent.
    background: Rectangle {
        radius: 8
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b,
            (button.selected ? 0.12 : 0) + 0.07 * button.hoverLevel)
        border.width: 1
        border.color: button.selected ? Theme.accent : Theme.outlineColor
    }
}
