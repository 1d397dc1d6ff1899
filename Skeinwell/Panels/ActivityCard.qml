import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// One observation in the Activity panel: application, time and delete;
// the window title; its screenshots with "Remove" and "Attach screenshot";
// and the captured text under a disclosure. Outside the example data only.
Card {
    id: card

    required property QtObject appModel
    required property ActivityPanelModel panel
    required property string activityID
    required property string app
    required property string title
    required property string text
    required property string time
    required property string samplesTitle
    required property var screenshots
    // The same window as the card above: the card reads as the next screen
    // of that run, told apart by its first new line of text.
    required property bool continuesRun
    required property string changedLine
    readonly property string runLine: !continuesRun ? ""
        : changedLine !== "" ? "New: " + changedLine : "Same window, no new text"
    // Whether the captured text is shown; the panel keeps it per id.
    property bool textShown: false
    // The first control Tab reaches in this card.
    readonly property Item firstControl: deleteButton.visible ? deleteButton : textGroup

    spacing: 9
    // A screen reader meets the card as one group named after what was
    // observed, with its time; its controls say which observation they act on.
    Accessible.role: Accessible.Grouping
    Accessible.name: card.app + " \u00B7 " + card.title + " \u00B7 " + card.time
        + (card.runLine !== "" ? " \u00B7 " + card.runLine : "")
    Accessible.description: card.continuesRun ? "Continues the window above" : ""

    RowLayout {
        width: parent.width
        spacing: 8

        Symbol {
            name: "macwindow"
            color: Theme.accent
        }
        Text {
            Layout.fillWidth: true
            text: card.app
            font: Theme.font(13, Font.DemiBold)
            color: Theme.ink
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: card.time
            font: Theme.font(10)
            color: Theme.secondaryInk
        }
        TavrinPlainButton {
            id: deleteButton

            visible: !card.appModel.isDemo
            enabled: !card.appModel.isRemovingData
            hoverEnabled: true
            Accessible.name: "Delete this observation"
            Accessible.description: card.app + ", " + card.time
            ToolTip.visible: hovered
            ToolTip.text: "Delete this observation"
            ToolTip.delay: 600
            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "trash"
                    color: Theme.ink
                }
            }
            onClicked: card.panel.deleteActivity(card.activityID)
        }
    }

    Text {
        width: parent.width
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: card.title
        font: Theme.font(12)
        color: card.continuesRun ? Theme.secondaryInk : Theme.ink
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Text {
        objectName: "runLine"
        width: parent.width
        visible: card.runLine !== ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
        text: card.runLine
        textFormat: Text.PlainText
        font: Theme.font(11)
        color: Theme.ink
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    Flow {
        width: parent.width
        visible: !card.appModel.isDemo
        spacing: 12

        Repeater {
            model: card.screenshots

            delegate: Column {
                required property var modelData

                spacing: 6

                ScreenshotThumbnail {
                    anchors.horizontalCenter: parent.horizontalCenter
                    image: parent.modelData
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text !== ""
                    text: parent.modelData.caption
                    font: Theme.font(10)
                    color: Theme.secondaryInk
                }
                TavrinButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.description: "Remove this screenshot from " + card.app + ", " + card.time
                    text: "Remove"
                    font: Theme.font(10)
                    enabled: !card.appModel.isAnalyzing && !card.appModel.isRemovingData
                    onClicked: card.panel.removeScreenshot(parent.modelData.id)
                }
            }
        }

        TavrinButton {
            id: attach

            text: "Attach screenshot"
            font: Theme.font(11)
            enabled: card.panel.canAttach
            Accessible.name: text
            Accessible.description: ToolTip.text
            ToolTip.visible: hovered
            ToolTip.text: "Attach up to four screenshots. They stay local until selected in Review observations."
            ToolTip.delay: 600
            contentItem: Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: attach.text
                    font: attach.font
                    color: Theme.ink
                }
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "photo.badge.plus"
                    pixelSize: 14
                }
            }
            onClicked: card.panel.attachScreenshot(card.activityID)
        }
    }

    TavrinDisclosure {
        id: textGroup

        width: parent.width
        title: card.samplesTitle
        expanded: card.textShown
        onExpandedChanged: card.textShown = expanded
        label: Component {
            Text {
                text: card.samplesTitle
                font: Theme.font(11)
                color: Theme.secondaryInk
            }
        }

        TextEdit {
            Accessible.role: Accessible.StaticText
            Accessible.name: "Captured text"
            Accessible.description: text
            topPadding: 8
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: card.text
            font.family: "monospace"
            font.pixelSize: 11
            color: Theme.ink
        }
    }
}
