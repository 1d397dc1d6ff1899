import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Skeinwell

// The business knowledge Tavrin keeps: the saved details, each to confirm or
// forget, and the notes, edited in a sheet of their own. Its state lives as
// long as the Settings panel; an unsaved draft goes with it.
ColumnLayout {
    id: editor

    required property QtObject model
    required property SidebarPresenter sidebar

    property alias editing: knowledge.editing
    property alias draft: knowledge.draft
    readonly property alias error: knowledge.error
    readonly property alias clearMemory: knowledge.clearMemory
    property alias showAllFacts: knowledge.showAllFacts
    // The notes sheet, a window of its own over the main window.
    readonly property alias notesSheet: sheet

    spacing: 12

    BusinessKnowledgeEditorState {
        id: knowledge
        model: editor.model
        sidebar: editor.sidebar
    }

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Details Tavrin can remember about your tools."
        font: Theme.font(12)
        color: Theme.secondaryInk
    }
    TavrinButton {
        text: "Edit notes"
        onClicked: knowledge.openNotes()
    }

    TavrinDisclosure {
        Layout.fillWidth: true
        visible: knowledge.factCount > 0
        title: "Saved details (" + knowledge.factCount + ")"
        ColumnLayout {
            spacing: 0
            ColumnLayout {
                Layout.topMargin: 12
                Layout.fillWidth: true
                spacing: 14
                Repeater {
                    model: knowledge.facts
                    delegate: RowLayout {
                        id: row

                        required property string factID
                        required property string statement
                        required property string status
                        required property string tooltip
                        required property bool canConfirm

                        Layout.fillWidth: true
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 4
                            ToolTip.visible: hover.hovered
                            ToolTip.delay: 600
                            ToolTip.text: row.tooltip

                            HoverHandler { id: hover }
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: row.statement
                                font: Theme.font(12)
                                color: Theme.ink
                            }
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: row.status
                                font: Theme.font(11)
                                color: Theme.secondaryInk
                            }
                        }
                        TavrinButton {
                            Layout.alignment: Qt.AlignTop
                            visible: row.canConfirm
                            text: "Confirm"
                            Accessible.description: row.statement
                            onClicked: knowledge.confirm(row.factID)
                        }
                        TavrinButton {
                            Layout.alignment: Qt.AlignTop
                            text: "Forget"
                            Accessible.description: row.statement
                            onClicked: knowledge.forget(row.factID)
                        }
                    }
                }
                TavrinButton {
                    visible: knowledge.toggleLabel !== ""
                    text: knowledge.toggleLabel
                    onClicked: knowledge.showAllFacts = !knowledge.showAllFacts
                }
            }
        }
    }

    // What the last save did, below the list once the sheet has gone.
    Text {
        objectName: "notesNotice"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        visible: knowledge.notice !== "" && !knowledge.editing
        text: knowledge.notice
        font: Theme.font(12)
        color: Theme.secondaryInk
    }
    // Below the list while the sheet is closed; in the sheet while it is open.
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        visible: knowledge.error !== "" && !knowledge.editing
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: knowledge.error
        font: Theme.font(12)
        color: Theme.secondaryInk
    }

    Window {
        id: sheet

        objectName: "notesSheet"
        transientParent: editor.Window.window
        flags: Qt.Dialog
        modality: Qt.WindowModal
        title: "Business knowledge"
        color: Theme.canvas
        width: 540
        height: body.implicitHeight + 48
        minimumWidth: width
        maximumWidth: width
        minimumHeight: height
        maximumHeight: height
        visible: knowledge.editing

        onVisibleChanged: if (visible) notesField.forceActiveFocus()
        // The window manager's close is a dismissal: the binding hides it.
        // Typed changes are not thrown away without a word.
        onClosing: close => {
            close.accepted = false
            knowledge.dismiss()
        }

        Shortcut {
            sequence: StandardKey.Cancel
            onActivated: knowledge.dismiss()
        }

        ColumnLayout {
            id: body

            x: 24
            y: 24
            width: sheet.width - 48
            spacing: 14

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Business knowledge"
                font: Theme.font(Theme.title2.pixelSize, Font.Bold)
                color: Theme.ink
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Where information lives and how your tools connect. Keep this to one business."
                font: Theme.font(12)
                color: Theme.secondaryInk
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: 230
                ScrollBar.vertical.Accessible.name: "Business knowledge notes"
                TextArea {
                    id: notesField

                    objectName: "notesField"
                    wrapMode: TextEdit.Wrap
                    font: Theme.font(13)
                    color: Theme.ink
                    selectionColor: Theme.outlineColor
                    selectedTextColor: Theme.ink
                    Accessible.name: "Business knowledge notes"
                    // Tab moves to the buttons instead of typing.
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: clearButton
                    text: knowledge.draft
                    onTextChanged: knowledge.draft = text
                    background: Rectangle {
                        color: Theme.secondarySurface
                        radius: 6
                        border.width: 1
                        border.color: Theme.outlineColor
                    }
                }
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Saved on this computer. Relevant details are shared for workflow analysis and guides. Clear removes this knowledge; your saved guides stay."
                font: Theme.font(11)
                color: Theme.secondaryInk
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: knowledge.error !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: knowledge.error
                font: Theme.font(12)
                color: Theme.ink
            }
            RowLayout {
                objectName: "discardQuestion"
                Layout.fillWidth: true
                visible: knowledge.askingToDiscard
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    wrapMode: Text.Wrap
                    text: "Discard your changes to the notes?"
                    font: Theme.font(12, Font.Medium)
                    color: Theme.ink
                }
                TavrinButton {
                    id: keepEditingButton
                    text: "Keep editing"
                    onClicked: knowledge.keepEditing()
                }
                TavrinButton {
                    text: "Discard"
                    destructive: true
                    onClicked: knowledge.discard()
                }
                // The answer gives the keyboard back to the notes.
                onVisibleChanged: {
                    if (visible)
                        keepEditingButton.forceActiveFocus()
                    else if (knowledge.editing)
                        notesField.forceActiveFocus()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: !knowledge.askingToDiscard
                TavrinButton {
                    id: clearButton
                    text: "Clear"
                    destructive: true
                    onClicked: knowledge.clearNotes()
                }
                Item { Layout.fillWidth: true }
                TavrinButton {
                    text: "Cancel"
                    onClicked: knowledge.cancel()
                }
                TavrinButton {
                    text: "Save"
                    enabled: knowledge.canSave
                    onClicked: knowledge.save()
                }
            }
        }
    }
}
