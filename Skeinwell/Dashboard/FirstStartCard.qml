import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// Until its owner puts it away: what Tavrin observes, where that stays, how
// to pause, and what suggestions need, with the one action that gets them
// going. A card over the workflow area, not a sheet: the dashboard behind it
// stays usable.
Rectangle {
    id: card

    required property DashboardState dashboard
    property bool inert: false

    objectName: "firstStartCard"
    visible: presenter.shown
    implicitWidth: 440
    implicitHeight: column.implicitHeight + 40
    radius: 14
    color: Theme.cardSurface
    border.width: 1
    border.color: Theme.outlineColor
    Accessible.role: Accessible.Grouping
    Accessible.name: presenter.title
    Accessible.ignored: inert || !visible

    FirstStartPresenter {
        id: presenter
        dashboard: card.dashboard
    }

    // Clicks on the card stay on it.
    MouseArea {
        anchors.fill: parent
    }

    component Line: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font: Theme.font(12)
        color: Theme.secondaryInk
        lineHeight: 1.15
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            ObservationEye {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                text: presenter.title
                wrapMode: Text.Wrap
                font: Theme.font(14, Font.DemiBold)
                color: Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: card.inert || !card.visible
            }
        }
        Line { text: presenter.observed }
        Line { text: presenter.kept }
        Line { text: presenter.pausing }
        Line {
            objectName: "firstStartSuggestions"
            text: presenter.suggestions
            color: Theme.ink
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            TavrinButton {
                visible: presenter.action !== ""
                text: presenter.action
                Accessible.ignored: card.inert || !card.visible
                onClicked: presenter.act()
            }
            TavrinButton {
                objectName: "firstStartDismiss"
                text: "Got it"
                prominent: true
                Accessible.ignored: card.inert || !card.visible
                onClicked: presenter.dismiss()
            }
        }
    }
}
