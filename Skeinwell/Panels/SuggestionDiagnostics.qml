import QtQuick
import QtQuick.Layouts
import Skeinwell

// The audit trail a review leaves: per stage what it read, what the AI
// proposed and what was decided, exactly as stored. `compact` is the smaller
// form embedded in a workflow's workspace.
ColumnLayout {
    id: view

    required property var diagnostics
    property bool compact: false

    readonly property font baseFont: Theme.font(compact ? 12 : 11)
    readonly property font noteFont: compact ? Theme.font(12) : Theme.caption

    spacing: 12

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "AI proposals below are unverified. They are saved locally with this report and expire with it."
        font: view.noteFont
        color: Theme.secondaryInk
    }
    Repeater {
        model: view.diagnostics
        delegate: ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: modelData.stage
                font: view.compact ? Theme.font(12, Font.Medium) : Theme.headline
                color: Theme.secondaryInk
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: modelData.counts
                font: view.baseFont
                color: Theme.secondaryInk
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: modelData.summary
                font: view.baseFont
                color: Theme.secondaryInk
            }
            Repeater {
                model: modelData.proposals
                delegate: Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: modelData
                    font: view.baseFont
                    color: Theme.secondaryInk
                }
            }
            // Selectable, and read out: Qt exposes no text edit by itself.
            TextEdit {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: modelData.decisions
                font: view.noteFont
                color: Theme.secondaryInk
            }
        }
    }
}
