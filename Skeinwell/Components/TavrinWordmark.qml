import QtQuick
import Skeinwell

// The name "Tavrin" in semibold lettering of `size` pixels; one accessible
// element.
Text {
    property real size: 24

    text: "Tavrin"
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: Font.DemiBold
    font.letterSpacing: -0.8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Tavrin"
}
