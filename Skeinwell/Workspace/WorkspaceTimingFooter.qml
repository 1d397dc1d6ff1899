import QtQuick
import Skeinwell

// How long one way takes, at the foot of a column: the time over its
// caption; nothing at all while there is no time.
Item {
    id: footer

    property string time
    property string caption

    implicitHeight: time === "" ? 0 : lines.implicitHeight + 16 + 24
    visible: time !== ""

    Column {
        id: lines

        x: 24
        y: 16
        width: footer.width - 48
        spacing: 5

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "timingFooterTime"
            text: footer.time
            font: Theme.font(15)
            color: Theme.ink
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: footer.caption
            font: Theme.font(11)
            color: Theme.secondaryInk
        }
    }
}
