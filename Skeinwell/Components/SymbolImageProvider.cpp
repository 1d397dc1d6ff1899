#include "Skeinwell/Components/SymbolImageProvider.hpp"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace skeinwell {

namespace {

constexpr int symbolDefaultSide = 16;

QString symbolFile(const QString& name)
{
    return QStringLiteral(":/qt/qml/Skeinwell/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

bool SymbolImageProvider::hasSymbol(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(symbolFile(name));
}

QImage SymbolImageProvider::draw(const QString& name, const QColor& color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!hasSymbol(name))
        return image;
    QSvgRenderer renderer(symbolFile(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The drawing's own colour is replaced, its coverage kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    QColor color(Qt::black);
    if (slash >= 0)
        color = QColor(QLatin1Char('#') + id.mid(slash + 1));
    if (!color.isValid())
        color = Qt::black;
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : symbolDefaultSide,
        requestedSize.height() > 0 ? requestedSize.height() : symbolDefaultSide);
    if (size != nullptr)
        *size = side;
    return draw(name, color, side);
}

} // namespace skeinwell
