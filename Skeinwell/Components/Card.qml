import QtQuick
import Skeinwell

// A card: its content padded 24 on a `cardSurface` rounded rectangle
// (radius 14) with a 1-pixel outline, as wide as it is given.
Rectangle {
    id: card

    default property alias content: body.data
    property alias spacing: body.spacing

    implicitWidth: body.implicitWidth + 48
    implicitHeight: body.implicitHeight + 48
    radius: 14
    color: Theme.cardSurface
    border.width: 1
    border.color: Theme.outlineColor

    Column {
        id: body

        x: 24
        y: 24
        width: card.width - 48
    }
}
