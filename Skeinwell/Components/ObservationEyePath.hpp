#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

// The outline of the eye mark: two lids as cubic curves and the pupil as a
// circle, for any rectangle (y grows downwards).
class ObservationEyePath final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ObservationEyePath(QObject* parent = nullptr) : QObject(parent) {}

    static QPainterPath path(const QRectF& rect);
    // The same outline as SVG path data, for a QML Shape.
    Q_INVOKABLE static QString svg(qreal width, qreal height);
};

} // namespace skeinwell
