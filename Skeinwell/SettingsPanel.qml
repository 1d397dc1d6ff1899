import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The floating panel's Settings content: observation, the apps to leave out,
// and AI & sharing.
ColumnLayout {
    id: settings

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    spacing: 18

    Component.onCompleted: {
        if (typeof settings.model.checkControlAccess === "function")
            settings.model.checkControlAccess()
    }

    ColumnLayout {
        spacing: 8
        Text {
            text: "Observation"
            font: Theme.headline
            color: Theme.ink
        }
        ObservationControls { sidebar: settings.sidebar }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: "Exclude apps"
            font: Theme.headline
            color: Theme.ink
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "One app or window-title word per line. For example: WhatsApp or banking."
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
        // Kept here while it is edited and assigned once when editing ends:
        // each assignment drops the queued observations that match, and a
        // half-typed word matches far more than the finished one.
        ExclusionEditor {
            id: exclusions
            model: settings.model
        }
        Connections {
            target: settings.Window.window
            function onVisibleChanged() {
                if (!settings.Window.window.visible)
                    exclusions.finishEditing()
            }
        }
        TextArea {
            id: exclusionField
            objectName: "exclusionEditor"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            padding: 5
            wrapMode: TextEdit.NoWrap
            font.family: "monospace"
            font.pixelSize: 12
            color: Theme.ink
            Accessible.name: "Exclude apps"
            text: exclusions.text
            onTextChanged: exclusions.text = text
            onActiveFocusChanged: if (!activeFocus) exclusions.finishEditing()
            background: Rectangle {
                color: Theme.canvas
                radius: 6
                border.width: 1
                border.color: Theme.outlineColor
            }
        }
    }

    SettingsPresenter {
        id: sharing
        dashboard: settings.dashboard
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        RowLayout {
            spacing: 8
            Text { text: "AI & sharing"; font: Theme.headline; color: Theme.ink }
        }
        Switch {
            text: "Automatic review"
            checked: settings.model.automaticSuggestions
            enabled: !settings.model.isDemo && !settings.model.isRemovingData
            onToggled: settings.model.automaticSuggestions = checked
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sharing.automaticReviewNote
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
        Switch {
            text: "Include useful screenshots"
            checked: settings.model.includeScreenshotsAutomatically
            enabled: !settings.model.isDemo && !settings.model.isRemovingData
            onToggled: settings.model.includeScreenshotsAutomatically = checked
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "A few selected images help Tavrin understand details the text can miss."
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
        TavrinButton {
            text: sharing.reviewLabel
            enabled: sharing.reviewEnabled
            onClicked: sharing.review()
        }
        TavrinButton {
            visible: settings.model.preparingWorkflowIDs.length > 0
            text: "Cancel guide preparation"
            onClicked: settings.model.cancelSetupResearch()
        }
        ColumnLayout {
            visible: !settings.model.usesIncludedAI
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    placeholderText: sharing.keyPlaceholder
                    Accessible.name: placeholderText
                    text: settings.model.apiKey
                    onTextEdited: settings.model.apiKey = text
                }
                TavrinButton {
                    text: "Save to keyring"
                    enabled: sharing.canSaveKey
                    onClicked: settings.model.saveKey()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { text: sharing.keyStatus; font: Theme.caption; color: Theme.secondaryInk }
                Item { Layout.fillWidth: true }
                TavrinPlainButton {
                    visible: settings.model.keyIsSaved
                    text: "Remove key"
                    font: Theme.caption
                    onClicked: settings.model.removeKey()
                }
            }
            RowLayout {
                Text { text: "Model"; font: Theme.font(12); color: Theme.ink }
                // Each edit is written at once: a model change only stops work.
                TextField {
                    Layout.maximumWidth: 250
                    Layout.fillWidth: true
                    placeholderText: "gpt-6.1-sol"
                    Accessible.name: "Model"
                    text: settings.model.modelName
                    onTextEdited: settings.model.modelName = text
                }
            }
        }
        SetupInfoSection {
            Layout.fillWidth: true
            title: "Show details"
            Column {
                spacing: 10
                Repeater {
                    model: sharing.detailLines
                    delegate: TextEdit {
                        required property string modelData
                        width: 480
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        text: modelData
                        font: Theme.font(11)
                        color: Theme.secondaryInk
                    }
                }
            }
        }
    }
}
