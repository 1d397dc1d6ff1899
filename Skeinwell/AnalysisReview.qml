import QtQuick
import QtQuick.Layouts
import Skeinwell

// The review sheet's content: the pending observations before a manual
// analysis, with the period, a clarification and the screenshots to send.
Item {
    id: review

    required property QtObject model
    required property DashboardState dashboard
    required property SidebarPresenter sidebar

    implicitWidth: 760
    implicitHeight: 620

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24

        Text {
            text: "Review observations"
            font: Theme.title2
            color: Theme.ink
        }
        Item { Layout.fillHeight: true }
        TavrinButton {
            Layout.alignment: Qt.AlignRight
            text: "Cancel"
            onClicked: review.dashboard.cancelReview()
        }
    }
}
