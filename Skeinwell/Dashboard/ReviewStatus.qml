import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// Whether observation runs ("Active" or "Paused"), what a running review or
// guide preparation is doing and, when automatic review needs the owner, a
// sentence that opens Settings where the reason and "Resume" are, with the
// server that could not be reached under it.
ColumnLayout {
    id: status

    required property DashboardState dashboard
    required property SidebarPresenter sidebar
    property bool inert: false

    spacing: 6

    FontMetrics {
        id: captionMetrics

        font: Theme.font(11)
    }

    Text {
        Layout.fillWidth: true
        text: status.sidebar.statusWord
        font: Theme.font(11)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: captionMetrics.height + 3
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: status.inert
    }
    ProgressNote {
        objectName: "reviewProgress"
        Layout.fillWidth: true
        visible: status.sidebar.showsProgress
        text: status.sidebar.progressText
        inert: status.inert
    }
    TavrinPlainButton {
        id: attention

        Layout.fillWidth: true
        visible: status.sidebar.hasAttentionMessage
        text: status.sidebar.attentionMessage
        foreground: Theme.secondaryInk
        Accessible.ignored: status.inert
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: status.sidebar.attentionTooltip
        contentItem: Text {
            text: attention.text
            font: Theme.font(11)
            color: attention.foreground
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: captionMetrics.height + 3
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.description: status.sidebar.attentionReason
        onClicked: status.dashboard.openSettingsAt("automaticReview")
    }
    Text {
        objectName: "attentionReason"
        Layout.fillWidth: true
        // Lined up with the notice's text above it.
        leftPadding: attention.leftPadding
        visible: status.sidebar.hasAttentionMessage && text.length > 0
        text: status.sidebar.attentionReason
        font: Theme.font(11)
        color: Theme.secondaryInk
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: captionMetrics.height + 3
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: status.inert || !visible
    }
}
