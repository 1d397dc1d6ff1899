import QtQuick
import QtQuick.Shapes
import Skeinwell

// The eye mark, stroked with a 1-pixel line in `color`. Decoration only.
Shape {
    id: eye

    property color color: Theme.ink

    implicitWidth: 18
    implicitHeight: 16
    Accessible.ignored: true

    ShapePath {
        strokeColor: eye.color
        strokeWidth: 1
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        miterLimit: 10

        PathSvg { path: ObservationEyePath.svg(eye.width, eye.height) }
    }
}
