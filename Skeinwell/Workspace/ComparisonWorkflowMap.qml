import QtQuick
import QtQuick.Controls.Basic
import Skeinwell

// A vertical map of workflow steps: one card per step with its tools' icons,
// their names and the action; a down arrow before every card but the first
// while connectors are shown.
Column {
    id: map

    // Each step as {apps: [text], action: text}.
    property var steps: []
    property bool showsConnectors: true

    spacing: 8

    Repeater {
        model: map.steps

        delegate: Column {
            id: step

            required property var modelData
            required property int index
            readonly property string appsLine: modelData.apps.join(" + ")
            readonly property string action: modelData.action

            width: map.width
            spacing: 8

            Item {
                objectName: "comparisonMapArrow"
                visible: map.showsConnectors && step.index > 0
                width: 18 + 12
                height: 12
                Accessible.ignored: true

                Symbol {
                    x: 18
                    name: "arrow.down"
                    pixelSize: 12
                    color: Theme.secondaryInk
                }
            }
            Rectangle {
                objectName: "comparisonMapCard"
                width: step.width
                height: Math.max(icons.implicitHeight, texts.implicitHeight) + 28
                radius: 12
                color: Theme.cardSurface
                // One element for assistive technology: the names and the action.
                Accessible.role: Accessible.StaticText
                Accessible.name: step.action === "" ? step.appsLine : step.appsLine + ", " + step.action

                Column {
                    id: icons

                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Repeater {
                        model: step.modelData.apps

                        delegate: BrandAppIcon {
                            required property string modelData

                            objectName: "comparisonMapIcon"
                            name: modelData
                        }
                    }
                }
                Column {
                    id: texts

                    x: icons.x + icons.width + 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 14
                    spacing: 6

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: texts.width
                        text: step.appsLine
                        font: Theme.font(12, Font.DemiBold)
                        color: Theme.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.ignored: true
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "comparisonMapAction"
                        // The whole action, for the hover help of a cut line.
                        readonly property string helpText: step.action

                        visible: step.action !== ""
                        width: texts.width
                        text: step.action
                        font: Theme.font(12)
                        color: Theme.secondaryInk
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.ignored: true
                        ToolTip.visible: actionHover.hovered
                        ToolTip.text: helpText

                        HoverHandler {
                            id: actionHover
                        }
                    }
                }
                // The outline, inside the edge; it takes no clicks.
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(Theme.outlineColor.r, Theme.outlineColor.g, Theme.outlineColor.b, 0.4)
                }
            }
        }
    }
}
