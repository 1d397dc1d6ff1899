import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Skeinwell

// A navigation row of the sidebar: selected while the model's tab is its
// title; opens the panel of that title.
TavrinRowButton {
    id: row

    required property QtObject model
    required property DashboardState dashboard
    property string title
    property string symbol

    text: title
    selected: model.selectedTab === title
    foreground: selected ? Theme.accent : Theme.secondaryInk
    leftPadding: 8
    rightPadding: 8
    implicitHeight: Math.max(44, implicitContentHeight)
    Accessible.name: title
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: title

    onClicked: dashboard.openPanel(title)

    contentItem: RowLayout {
        spacing: 10

        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 16

            Symbol {
                anchors.centerIn: parent
                name: row.symbol
                pixelSize: 16
                color: row.foreground
            }
        }
        Text {
            text: row.title
            font: Theme.font(12)
            color: row.foreground
        }
        Item { Layout.fillWidth: true }
    }
}
