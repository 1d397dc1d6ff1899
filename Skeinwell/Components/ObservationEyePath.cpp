#include "Skeinwell/Components/ObservationEyePath.hpp"

#include <charconv>
#include <string>

namespace skeinwell {

namespace {

// Locale-free number text for SVG path data.
std::string eyeNumber(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace

QPainterPath ObservationEyePath::path(const QRectF& rect)
{
    const QRectF r = rect.adjusted(rect.width() * 0.04, rect.height() * 0.12, -rect.width() * 0.04, -rect.height() * 0.12);
    const qreal quarter = 0.25 * r.width();
    QPainterPath eye;
    eye.moveTo(r.left(), r.center().y());
    eye.cubicTo(QPointF(r.left() + quarter, r.top()), QPointF(r.right() - quarter, r.top()), QPointF(r.right(), r.center().y()));
    eye.cubicTo(QPointF(r.right() - quarter, r.bottom()), QPointF(r.left() + quarter, r.bottom()), QPointF(r.left(), r.center().y()));
    eye.closeSubpath();
    const qreal pupil = 0.27 * r.width();
    eye.addEllipse(r.center(), pupil / 2, pupil / 2);
    return eye;
}

QString ObservationEyePath::svg(qreal width, qreal height)
{
    const QPainterPath eye = path(QRectF(0, 0, width, height));
    std::string data;
    for (int index = 0; index < eye.elementCount(); ++index) {
        const QPainterPath::Element element = eye.elementAt(index);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            data += data.empty() ? "M" : " Z M";
            break;
        case QPainterPath::LineToElement:
            data += " L";
            break;
        case QPainterPath::CurveToElement:
            data += " C";
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
        data += ' ' + eyeNumber(element.x) + ' ' + eyeNumber(element.y);
    }
    data += " Z";
    return QString::fromStdString(data);
}

} // namespace skeinwell
