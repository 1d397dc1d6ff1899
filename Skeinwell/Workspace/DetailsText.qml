import QtQuick
import Skeinwell

// A paragraph of the setup details: 12 pixels, secondary ink, wrapping.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    font: Theme.font(12)
    color: Theme.secondaryInk
    wrapMode: Text.Wrap
}
