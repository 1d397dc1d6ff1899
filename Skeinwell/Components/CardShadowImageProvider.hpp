#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

namespace skeinwell {

// The floating card's shadow for the software renderer, which has no
// shader effects: a blurred rounded rectangle in black at 20 %, drawn once
// and stretched as a nine-patch ("image://cardshadow/card"). The edges are
// `margin` wide on every side; the card sits `blur` inside them.
class CardShadowImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* scheme = "cardshadow";
    static constexpr int blur = 16;
    static constexpr int cornerRadius = 12;
    static constexpr int margin = blur + cornerRadius + 2;

    CardShadowImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage draw();
};

} // namespace skeinwell
