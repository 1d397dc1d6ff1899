import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// The review sheet's content: the pending observations before a manual
// analysis, with the period, a clarification and the screenshots to send.
// Its state lives only as long as the sheet.
Item {
    id: review

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    implicitWidth: 760
    implicitHeight: 610

    AnalysisReviewSheet {
        id: sheet
        dashboard: review.dashboard
        sidebar: review.sidebar
    }

    // "Cancel" answers Escape wherever the focus is in the window.
    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: sheet.cancel()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.secondarySurface
        radius: 12
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 18

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Review observations"
            font: Theme.font(24, Font.DemiBold)
            color: Theme.ink
        }

        RowLayout {
            spacing: 12
            Text { text: "From"; font: Theme.font(12); color: Theme.secondaryInk; Accessible.role: Accessible.StaticText; Accessible.name: text }
            ReviewDateField {
                objectName: "reviewFrom"
                label: "From"
                value: sheet.start
                onEdited: (value) => sheet.start = value
            }
            Text { text: "To"; font: Theme.font(12); color: Theme.secondaryInk; Accessible.role: Accessible.StaticText; Accessible.name: text }
            ReviewDateField {
                label: "To"
                value: sheet.end
                onEdited: (value) => sheet.end = value
            }
        }

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "reviewCountLine"
            text: sheet.countLine
            font: Theme.font(12)
            color: Theme.secondaryInk
        }

        TextArea {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            placeholderText: "Optional: anything that helps explain this work?"
            Accessible.name: placeholderText
            wrapMode: TextEdit.Wrap
            font: Theme.font(12)
            color: Theme.ink
            text: sheet.clarification
            onTextChanged: sheet.clarification = text
            background: Rectangle {
                color: Theme.canvas
                radius: 6
                border.width: 1
                border.color: Theme.outlineColor
            }
        }

        ScrollView {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.Accessible.name: "Review observations"

            // The boxes and the preview below the fold come into view as
            // Tab reaches them; the page keys move the list.
            KeyboardScroll {
                flickable: scroller.contentItem
                keys: review
            }

            ColumnLayout {
                width: parent.width
                spacing: 18

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: sheet.offered.length > 0
                    text: "Include screenshots"
                    font: Theme.headline
                    color: Theme.ink
                }
                Flickable {
                    visible: sheet.offered.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: shots.implicitHeight
                    contentWidth: shots.implicitWidth
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded; Accessible.name: "Include screenshots" }

                    Row {
                        id: shots
                        spacing: 18
                        Repeater {
                            model: sheet.offered
                            delegate: Column {
                                required property var modelData
                                width: 130
                                spacing: 8
                                ScreenshotThumbnail {
                                    image: modelData
                                }
                                TavrinCheckBox {
                                    text: "Include"
                                    checked: modelData.included
                                    enabled: modelData.enabled
                                    Accessible.name: "Include"
                                    onToggled: sheet.setIncluded(modelData.id, checked)
                                }
                                Text {
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: modelData.linked
                                    font: Theme.font(10)
                                    color: Theme.secondaryInk
                                }
                            }
                        }
                    }
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.offered.length > 0
                          ? "Only checked images will be sent. Captured images have detected emails and secrets masked; manually attached images are unchanged. Check each preview for anything private."
                          : "Want to add visual context? Attach screenshots to observations in Activity, then return here."
                    font: Theme.font(12)
                    color: Theme.secondaryInk
                }
                DisclosureButton {
                    id: previewToggle
                    text: "Preview captured text"
                }
                TextEdit {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Captured text"
                    Accessible.description: text
                    visible: previewToggle.expanded
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    // Laid out only while shown: a day can hold megabytes.
                    text: previewToggle.expanded ? sheet.planText : ""
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: Theme.ink
                }
            }
        }

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font: Theme.font(11)
            color: Theme.secondaryInk
            text: Theme.includedAIRelease
                  ? "Shares this session\u2019s text and selected images through Tavrin\u2019s AI service to OpenAI. Text redaction is imperfect. Findings expire with observations (up to 7 days)."
                  : "Sends this session\u2019s text and selected images to OpenAI, then prepares build guides using official tool documentation. Uses your API key; charges apply. Text redaction is imperfect. Factual findings expire with observations (up to 7 days)."
        }

        RowLayout {
            Layout.fillWidth: true
            TavrinButton {
                text: "Cancel"
                onClicked: sheet.cancel()
            }
            // Why sending is off while the AI is not ready.
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                visible: sheet.aiBlocker !== ""
                text: sheet.aiBlocker
                font: Theme.font(11)
                color: Theme.secondaryInk
            }
            Item {
                Layout.fillWidth: true
                visible: sheet.aiBlocker === ""
            }
            TavrinButton {
                text: "Send & analyse"
                enabled: sheet.canSend
                Accessible.description: sheet.aiBlocker
                onClicked: sheet.send()
            }
        }
    }
}
