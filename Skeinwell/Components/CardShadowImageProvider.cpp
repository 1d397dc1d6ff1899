#include "Skeinwell/Components/CardShadowImageProvider.hpp"

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPainterPath>

namespace skeinwell {

namespace {

// One horizontal and one vertical box blur of the alpha channel; three
// rounds come close to a Gaussian of the shadow's radius.
void boxBlurAlpha(QImage& image, int radius)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(image.pixel(x, y));
    std::vector<int> pass(alpha.size());
    const auto at = [width](int x, int y) { return static_cast<std::size_t>(y * width + x); };
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += alpha[at(std::clamp(x + k, 0, width - 1), y)];
            pass[at(x, y)] = sum / span;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += pass[at(x, std::clamp(y + k, 0, height - 1))];
            alpha[at(x, y)] = sum / span;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, alpha[at(x, y)]));
}

} // namespace

CardShadowImageProvider::CardShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CardShadowImageProvider::draw()
{
    // The middle row and column are stretched, so one pixel of them is enough.
    const int side = 2 * margin + 1;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(blur, blur, side - 2 * blur, side - 2 * blur), cornerRadius, cornerRadius);
        painter.fillPath(card, QColor(0, 0, 0, 51));
    }
    for (int round = 0; round < 3; ++round)
        boxBlurAlpha(image, blur / 3);
    return image;
}

QImage CardShadowImageProvider::requestImage(const QString&, QSize* size, const QSize&)
{
    static const QImage shadow = draw();
    if (size)
        *size = shadow.size();
    return shadow;
}

} // namespace skeinwell
