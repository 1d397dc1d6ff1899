import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The floating panel's Settings content, one card per section: observation,
// screen and app access, AI & sharing, privacy, business knowledge and
// history. Every group starts closed each time the panel opens.
ColumnLayout {
    id: settings

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    // Where Tab goes first from the card's "Done": the first control that
    // is enabled ("Open desktop settings", where the desktop has settings,
    // and the app controls' action always are).
    readonly property Item firstFocusable: observation.enabled ? observation
        : checkAccess.enabled ? checkAccess
        : openDesktopSettings.visible ? openDesktopSettings : appControlsAction

    spacing: 18

    Component.onCompleted: {
        settings.model.checkControlAccess()
        const place = settings.dashboard.takePanelPlace()
        if (place !== "")
            Qt.callLater(settings.reveal, place)
    }

    // Opened for a place (the sidebar's notice, the first-start card): what
    // answers it is scrolled to the top of the panel and its control takes
    // the keyboard. "automaticReview": the hold or the recovery block with
    // its reason and "Resume automatic review"; "apiKey": the key field.
    function reveal(place) {
        let target = sharingSection
        let control = null
        if (place === "automaticReview") {
            target = recovery.visible ? recovery : holdNotice.visible ? holdNotice : sharingSection
            control = resume.visible && resume.enabled ? resume : null
        } else if (place === "apiKey" && apiKeyField.visible) {
            target = apiKeyField
            control = apiKeyField
        }
        let view = settings.parent
        while (view && view.contentY === undefined)
            view = view.parent
        if (control)
            control.forceActiveFocus(Qt.OtherFocusReason)
        revealView = view
        revealed = view ? target : null
        placeRevealed()
    }
    // The sections take their heights after the panel opens, which moves
    // the place: it is placed again as the panel grows, until the place
    // is at the top or something else scrolls the panel.
    property Item revealed: null
    property Item revealView: null
    property bool placingRevealed: false
    function placeRevealed() {
        if (!revealed || !revealView)
            return
        const top = revealed.mapToItem(revealView.contentItem, 0, 0).y - 12
        const last = revealView.contentHeight - revealView.height
        placingRevealed = true
        revealView.contentY = Math.max(0, Math.min(top, last))
        placingRevealed = false
        if (top <= last)
            revealed = null
    }
    onImplicitHeightChanged: if (revealed) Qt.callLater(placeRevealed)
    Connections {
        target: settings.revealView
        enabled: settings.revealed !== null
        function onContentYChanged() {
            if (!settings.placingRevealed)
                settings.revealed = null
        }
    }

    // Small text: 11 pixels in the secondary ink, wrapped.
    component SmallText: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font: Theme.font(11)
        color: Theme.secondaryInk
    }
    // Text the user can select and copy; model texts are shown as they are.
    // Qt exposes no text edit to assistive technology by itself.
    component SelectableText: TextEdit {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        activeFocusOnTab: false
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: Theme.font(11)
        color: Theme.secondaryInk
        selectionColor: Theme.outlineColor
        selectedTextColor: Theme.ink
    }
    component SectionTitle: RowLayout {
        property alias text: label.text
        property alias symbol: icon.name
        spacing: 8
        WorkspaceIcon { id: icon; color: Theme.ink }
        Text { id: label; font: Theme.headline; color: Theme.ink; Accessible.role: Accessible.StaticText; Accessible.name: text }
    }
    // A card whose content is laid out as a column as wide as the card.
    component Section: Card {
        Layout.fillWidth: true
        default property alias rows: column.data
        property alias rowSpacing: column.spacing
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12
        }
    }

    SettingsPresenter {
        id: presenter
        dashboard: settings.dashboard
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

    Section {
        objectName: "observationSection"
        SectionTitle { text: "Observation"; symbol: "eye" }
        ObservationControls {
            id: observation
            sidebar: settings.sidebar
        }
    }

    Section {
        objectName: "accessSection"
        RowLayout {
            Layout.fillWidth: true
            SectionTitle { text: "Screen access"; symbol: "viewfinder" }
            Item { Layout.fillWidth: true }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: presenter.screenAccessStatus
                font: Theme.font(12)
                color: Theme.secondaryInk
            }
        }
        RowLayout {
            spacing: 8
            TavrinButton {
                id: checkAccess
                text: "Check access"
                enabled: !settings.model.isCheckingPermission
                onClicked: settings.model.requestPermission()
            }
            // X11 has no screen-access setting: the desktop's own settings
            // open where it has a settings program (else the button is not
            // offered), the re-check is armed and the details say what to do.
            TavrinButton {
                id: openDesktopSettings
                visible: settings.model.canOpenPermissionSettings
                text: "Open desktop settings"
                onClicked: {
                    settings.model.openPermissionSettings()
                    accessDetails.expanded = true
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "App controls"; font: Theme.font(12); color: Theme.ink; Accessible.role: Accessible.StaticText; Accessible.name: text }
            Item { Layout.fillWidth: true }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: presenter.appControlsStatus
                font: Theme.font(12)
                color: Theme.secondaryInk
            }
            TavrinButton {
                id: appControlsAction
                text: presenter.appControlsAction
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Accessibility access helps Tavrin understand buttons and selections."
                Accessible.description: ToolTip.text
                onClicked: presenter.appControls()
            }
        }
        TavrinDisclosure {
            id: accessDetails
            Layout.fillWidth: true
            title: "Show details"
            accessibleName: "Show access details"
            ColumnLayout {
                spacing: 10
                SmallText {
                    Layout.topMargin: 10
                    text: "Tavrin reads the foreground window from this X11 desktop's screen and, with App controls on, its focused control through the desktop's accessibility service (AT-SPI). It does not record audio, keystrokes, or your clipboard. Your OpenAI API key stays in the desktop keyring."
                }
                SelectableText { text: settings.model.permissionDetail }
                SelectableText { text: "Running: " + presenter.runningPath }
                SmallText { text: "X11 has no screen permission to grant: the programs of your session can read its windows. Wayland sessions are not supported; log in to an X11 session instead. Programs started before App controls were enabled may need a restart before their controls can be read." }
                TavrinButton {
                    text: "Restart Tavrin"
                    onClicked: presenter.restart()
                }
            }
        }
    }

    Section {
        id: sharingSection
        objectName: "sharingSection"
        SectionTitle { text: "AI & sharing"; symbol: "sparkles" }
        TavrinSwitch {
            text: "Automatic review"
            checked: settings.model.automaticSuggestions
            enabled: !settings.model.isDemo && !settings.model.isRemovingData
            onToggled: settings.model.automaticSuggestions = checked
        }
        SmallText { text: presenter.automaticReviewNote }
        TavrinSwitch {
            text: "Include useful screenshots"
            checked: settings.model.includeScreenshotsAutomatically
            enabled: !settings.model.isDemo && !settings.model.isRemovingData
            onToggled: settings.model.includeScreenshotsAutomatically = checked
        }
        SmallText { text: "A few selected images help Tavrin understand details the text can miss." }
        ColumnLayout {
            id: holdNotice
            objectName: "holdNotice"
            visible: presenter.hasHold
            Layout.fillWidth: true
            spacing: 6
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: presenter.holdTitle
                font: Theme.font(12, Font.Medium)
                color: Theme.ink
            }
            SmallText { textFormat: Text.PlainText; text: presenter.holdMessage }
            SmallText {
                objectName: "holdReason"
                visible: text.length > 0
                textFormat: Text.PlainText
                text: presenter.failureReason
            }
        }
        TavrinButton {
            text: presenter.reviewLabel
            enabled: presenter.reviewEnabled
            onClicked: presenter.review()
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
                // Never written anywhere but the keyring, and never logged.
                TextField {
                    id: apiKeyField
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    placeholderText: presenter.keyPlaceholder
                    // Puts the field in the accessibility tree; what it
                    // tells there comes from the element below.
                    Accessible.role: Accessible.EditableText
                    text: settings.model.apiKey
                    onTextEdited: settings.model.apiKey = text
                }
                // The placeholder changes once a key is saved; the field
                // keeps one name, and a screen reader never reads the key.
                SecretFieldAccessibility {
                    field: apiKeyField
                    name: "OpenAI API key"
                    description: apiKeyField.placeholderText
                }
                TavrinButton {
                    text: "Save to keyring"
                    enabled: presenter.canSaveKey
                    onClicked: settings.model.saveKey()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { text: presenter.keyStatus; font: Theme.caption; color: Theme.secondaryInk; Accessible.role: Accessible.StaticText; Accessible.name: text }
                Item { Layout.fillWidth: true }
                TavrinPlainButton {
                    visible: settings.model.keyIsSaved
                    enabled: !settings.model.keyBusy
                    text: "Remove key"
                    font: Theme.caption
                    onClicked: settings.model.removeKey()
                }
            }
            RowLayout {
                Text { text: "Model"; font: Theme.font(12); color: Theme.ink; Accessible.role: Accessible.StaticText; Accessible.name: text }
                // Each edit is written at once: a model change only stops work.
                TextField {
                    Layout.maximumWidth: 250
                    Layout.fillWidth: true
                    placeholderText: "gpt-6.1-sol"
                    Accessible.name: "Model"
                    text: settings.model.modelName
                    onTextEdited: settings.model.modelName = text
                }
                Item { Layout.fillWidth: true }
            }
        }
        ColumnLayout {
            id: recovery
            objectName: "reviewRecovery"
            visible: presenter.showsRecovery
            Layout.fillWidth: true
            spacing: 8
            SmallText { text: "The last review couldn\u2019t finish. Your work is saved." }
            SmallText {
                objectName: "recoveryReason"
                visible: text.length > 0
                textFormat: Text.PlainText
                text: presenter.failureReason
            }
            SmallText {
                visible: presenter.keyringWait !== ""
                text: presenter.keyringWait
            }
            TavrinButton {
                id: resume
                objectName: "resumeAutomaticReview"
                text: "Resume automatic review"
                enabled: presenter.canResume
                onClicked: presenter.resumeAutomaticReview()
            }
        }
        TavrinDisclosure {
            Layout.fillWidth: true
            title: "Show details"
            accessibleName: "Show sharing details"
            ColumnLayout {
                spacing: 10
                // The lines start 10 below the group's row.
                Item { Layout.preferredHeight: 0 }
                Repeater {
                    model: presenter.detailLines
                    delegate: SelectableText {
                        required property string modelData
                        text: modelData
                    }
                }
            }
        }
    }

    Section {
        objectName: "privacySection"
        SectionTitle { text: "Privacy"; symbol: "hand.raised" }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Only your active window is observed. Pause for private work."
            font: Theme.font(12)
            color: Theme.secondaryInk
        }
        TavrinDisclosure {
            Layout.fillWidth: true
            title: "Exclude apps"
            ColumnLayout {
                spacing: 8
                // Closing the group while typing ends the edit too.
                Component.onDestruction: exclusions.finishEditing()
                SmallText {
                    Layout.topMargin: 8
                    text: "One app or window-title word per line. For example: WhatsApp or banking."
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
                    Accessible.name: "Apps and window-title words to exclude"
                    text: exclusions.text
                    onTextChanged: exclusions.text = text
                    onActiveFocusChanged: if (!activeFocus) exclusions.finishEditing()
                    // One entry per line: Tab moves on instead of typing.
                    Keys.priority: Keys.BeforeItem
                    Keys.onTabPressed: event => {
                        nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: event => {
                        nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                    background: Rectangle {
                        color: Theme.canvas
                        radius: 6
                        border.width: 1
                        border.color: Theme.outlineColor
                    }
                }
            }
        }
        TavrinDisclosure {
            Layout.fillWidth: true
            title: "Show details"
            accessibleName: "Show capture details"
            ColumnLayout {
                spacing: 8
                SmallText {
                    Layout.topMargin: 8
                    text: "Targets a sample every second during active work. Slows to 15 seconds after inactivity and pauses after 2 minutes idle. Capture speed depends on your computer. Unchanged images reuse locally read text; repeated text is combined. Background windows and tabs are not observed."
                }
                SelectableText { text: settings.model.captureTiming }
                SmallText { text: "Password managers and recognised private-window titles are skipped automatically. Private browsing detection and text redaction are best effort: pause for sensitive work. Names and other private text can remain." }
            }
        }
    }

    // A single group: the card holds it directly.
    Card {
        objectName: "businessSection"
        Layout.fillWidth: true
        TavrinDisclosure {
            width: parent.width
            title: "Business knowledge"
            ColumnLayout {
                BusinessKnowledgeEditor {
                    objectName: "businessKnowledgeEditor"
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    model: settings.model
                    sidebar: settings.sidebar
                }
            }
        }
    }

    // A single group: the card holds it directly.
    Card {
        objectName: "historySection"
        Layout.fillWidth: true
        TavrinDisclosure {
            width: parent.width
            title: "History"
            ColumnLayout {
                spacing: 12
                SmallText {
                    Layout.topMargin: 12
                    text: "Activity shows the newest 2,000 entries from the last 7 days. Work awaiting automatic review stays saved until reviewed or deleted, up to 32,000 entries or 256 MB. Capture pauses if that space fills. Local history is not encrypted by the app. Deleting it cannot recall data already sent."
                }
                RowLayout {
                    Layout.fillWidth: true
                    TavrinButton {
                        text: "Show data folder"
                        onClicked: settings.model.revealData()
                    }
                    Item { Layout.fillWidth: true }
                    // Only asks: the dashboard's confirmation deletes.
                    TavrinButton {
                        text: "Delete all history\u2026"
                        destructive: true
                        onClicked: settings.dashboard.showClear = true
                    }
                }
                SmallText {
                    objectName: "historyNote"
                    visible: text.length > 0
                    text: presenter.historyNote
                    color: Theme.ink
                }
            }
        }
    }
}
