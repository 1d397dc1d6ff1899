import QtQuick
import QtQuick.Layouts
import Skeinwell

// Steps through instruction pages one at a time: the page in an
// instruction card, then Back, the step count and the forward button,
// which finishes on the last page. A host that wants a fresh pager makes a
// new one. Shows nothing without rows.
Column {
    id: pager

    // Each {"label", "value"}: the page's heading and its instruction text.
    property var rows: []
    // Prepared lines per page, indexed like the rows; may be shorter.
    property var instructionLines: []
    property bool closable: false
    property string finishTitle
    property bool finishable: false
    // The host opens its page before this one from "Back" on the first step.
    property bool backable: false
    // Shown under every page.
    property Component details: null
    readonly property alias presenter: pages

    signal closeRequested()
    signal finishRequested()
    signal backRequested()

    // Gives the keyboard to the page: its forward button, or Back when
    // that is off.
    function takeKeyboard() {
        const forward = forwardButton.enabled ? forwardButton : backButton
        forward.forceActiveFocus(Qt.TabFocusReason)
    }

    spacing: 18
    visible: pages.shown
    // Escape closes a page the host can close, wherever the focus is on it.
    Keys.onEscapePressed: event => {
        event.accepted = pager.closable
        if (pager.closable)
            pager.closeRequested()
    }

    SetupPagerPresenter {
        id: pages

        rows: pager.rows
        instructionLines: pager.instructionLines
        hasClose: pager.closable
        finishTitle: pager.finishTitle
        hasFinish: pager.finishable
        hasBackOut: pager.backable
        onFinished: pager.finishRequested()
        onBackedOut: pager.backRequested()
    }

    SetupInstructionSurface {
        width: pager.width
        closable: pager.closable
        onCloseRequested: pager.closeRequested()

        Text {
            objectName: "pageHeading"
            width: parent.width - (pager.closable ? 32 : 0)
            text: pages.heading
            font: Theme.font(16, Font.DemiBold)
            color: Theme.ink
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 16 * 1.25 + 4
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            width: parent.width
            spacing: 14

            Repeater {
                model: pages.lines

                delegate: Row {
                    id: line

                    required property string modelData

                    spacing: 12

                    Item {
                        visible: pages.bullets
                        width: 8
                        height: 12
                        Accessible.ignored: true

                        Rectangle {
                            y: 8
                            width: 4
                            height: 4
                            radius: 2
                            color: Theme.secondaryInk
                            opacity: 0.6
                        }
                    }
                    TextEdit {
                        width: Math.min(600, pager.width - 40 - (pages.bullets ? 20 : 0))
                        text: line.modelData
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Theme.font(13)
                        color: Theme.secondaryInk
                        selectionColor: Theme.outlineColor
                        selectedTextColor: Theme.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Loader {
            width: parent.width
            active: pager.details !== null
            sourceComponent: pager.details
        }
    }
    RowLayout {
        width: pager.width
        spacing: 12

        TavrinButton {
            id: backButton
            objectName: "pagerBack"
            text: "Back"
            enabled: pages.canGoBack
            onClicked: pages.back()
        }
        Item { Layout.fillWidth: true }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "pagerCounter"
            text: pages.counter
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
        Item { Layout.fillWidth: true }
        TavrinButton {
            id: forwardButton
            objectName: "pagerForward"
            text: pages.forwardTitle
            enabled: pages.forwardEnabled
            onClicked: pages.forward()
        }
    }
}
