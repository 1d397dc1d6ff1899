import QtQuick
import Skeinwell

// One step of a prepared guide: its heading in medium weight, then each of
// its lines.
Column {
    id: step

    required property var modelData
    property font font: Theme.font(11)
    property color color: Theme.secondaryInk

    spacing: 4

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: step.width
        text: step.modelData.heading
        font: Theme.font(step.font.pixelSize, Font.Medium)
        color: step.color
        wrapMode: Text.Wrap
    }
    Repeater {
        model: step.modelData.lines

        delegate: Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            required property string modelData

            width: step.width
            text: modelData
            font: step.font
            color: step.color
            wrapMode: Text.Wrap
        }
    }
}
