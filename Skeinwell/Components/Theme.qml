pragma Singleton
import QtQuick
import Skeinwell

// The one dark palette, the metrics and the named text styles every view
// draws with. Sizes are logical pixels.
QtObject {
    readonly property color ink: Qt.rgba(243 / 255, 243 / 255, 243 / 255, 1)
    readonly property color secondaryInk: Qt.rgba(166 / 255, 168 / 255, 173 / 255, 1)
    readonly property color accent: Qt.rgba(228 / 255, 229 / 255, 231 / 255, 1)
    readonly property color accentHover: Qt.rgba(1, 1, 1, 1)
    readonly property color canvas: Qt.rgba(12 / 255, 13 / 255, 15 / 255, 1)
    readonly property color navigationSurface: canvas
    readonly property color workspaceSurface: Qt.rgba(21 / 255, 22 / 255, 25 / 255, 1)
    readonly property color observeSurface: workspaceSurface
    readonly property color secondarySurface: Qt.rgba(25 / 255, 26 / 255, 29 / 255, 1)
    readonly property color cardSurface: Qt.rgba(37 / 255, 38 / 255, 42 / 255, 1)
    readonly property color outlineColor: Qt.rgba(48 / 255, 50 / 255, 54 / 255, 1)
    // Text and outline of buttons that delete: 5.9:1 on `cardSurface`.
    readonly property color destructive: Qt.rgba(255 / 255, 122 / 255, 112 / 255, 1)
    // The desktop-independent blue of folders and links.
    readonly property color platformBlue: Qt.rgba(10 / 255, 132 / 255, 255 / 255, 1)

    // Whether this build offers the maker's AI service: only the wording
    // of notices depends on it.
    readonly property bool includedAIRelease: ThemeTraits.includedAIRelease
    // The desktop asks for less motion: hover highlights switch at once.
    readonly property bool reduceMotion: ThemeTraits.reduceMotion

    // The desktop's own font family (tests pin it).
    readonly property string fontFamily: Qt.application.font.family
    readonly property int focusRingWidth: 2
    readonly property real disabledOpacity: 0.4

    // Named text styles: size in logical pixels and weight.
    readonly property font body: Qt.font({ family: fontFamily, pixelSize: 13 })
    readonly property font headline: Qt.font({ family: fontFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font caption: Qt.font({ family: fontFamily, pixelSize: 10 })
    readonly property font title2: Qt.font({ family: fontFamily, pixelSize: 17 })
    readonly property font rounded: Qt.font({ family: fontFamily, pixelSize: 24 })

    // A font of the theme's family at `pixelSize` with `weight`.
    function font(pixelSize, weight) {
        return Qt.font({ family: fontFamily, pixelSize: pixelSize, weight: weight === undefined ? Font.Normal : weight })
    }
}
