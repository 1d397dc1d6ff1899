import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// One idea still being checked: its title, why it is held, and under "More
// info" the guide's question with an answer field, the steps of a shortcut,
// or the reason with the earlier guide and "Check guide again". The host
// keys these views by the record's id, so `answer` lives as long as the
// record stays listed. Font and colour are the host's (11, `secondaryInk`).
Column {
    id: details

    required property DashboardState dashboard
    required property string recordID
    property font font: Theme.font(11)
    property color color: Theme.secondaryInk
    // What the owner typed; sent as typed, never cleared here.
    property string answer: ""

    spacing: 6

    DeferredWorkflowView {
        id: view

        dashboard: details.dashboard
        recordID: details.recordID
    }

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: details.width
        text: view.title
        font: Theme.font(details.font.pixelSize, Font.Medium)
        color: details.color
        wrapMode: Text.Wrap
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: details.width
        text: view.statusLine
        font: details.font
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
    }
    TavrinDisclosure {
        width: details.width
        title: "More info"
        accessibleName: "More info about " + view.title

        Column {
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            spacing: 10

            // Question form.
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: view.form === "question"
                width: details.width - 16
                text: view.question
                font: details.font
                color: details.color
                wrapMode: Text.Wrap
                lineHeight: 1.2
            }
            TextField {
                visible: view.form === "question"
                width: details.width - 16
                placeholderText: "Your answer"
                text: details.answer
                font: details.font
                onTextEdited: details.answer = text
            }
            TavrinButton {
                visible: view.form === "question"
                text: "Check guide"
                enabled: { view.busy; return view.canCheckGuide(details.answer) }
                onClicked: view.checkGuide(details.answer)
            }

            // Shortcut form.
            Repeater {
                model: view.form === "shortcut" ? view.steps : []

                delegate: DeferredGuideStep {
                    width: details.width - 16
                    font: details.font
                    color: details.color
                }
            }

            // Retry form.
            TextEdit {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: view.form === "retry" && view.reasonText !== ""
                width: details.width - 16
                text: view.reasonText
                readOnly: true
                selectByMouse: true
                font: details.font
                color: details.color
                wrapMode: TextEdit.Wrap
            }
            TavrinDisclosure {
                visible: view.form === "retry" && view.hasEarlierGuide
                width: details.width - 16
                title: "Earlier guide"

                Column {
                    Repeater {
                        model: view.earlierGuideSteps

                        delegate: DeferredGuideStep {
                            width: details.width - 16
                            topPadding: 4
                            bottomPadding: 4
                            font: details.font
                            color: details.color
                        }
                    }
                }
            }
            TavrinButton {
                visible: view.form === "retry"
                text: "Check guide again"
                enabled: !view.busy
                onClicked: view.checkGuideAgain()
            }
        }
    }
}
