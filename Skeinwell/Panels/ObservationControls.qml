import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// The start and pause button of observation (shown by the Settings panel
// under "Observation").
TavrinButton {
    id: control

    required property SidebarPresenter sidebar

    text: sidebar.observationLabel
    enabled: sidebar.observationEnabled
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: sidebar.observationTooltip

    onClicked: sidebar.toggleObservation()

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
