#include "Skeinwell/Workspace/ToolImage.hpp"

#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

namespace skeinwell {

namespace {

bool toolImageSizeAllowed(QSize size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= ToolImage::maximumSide
        && size.height() <= ToolImage::maximumSide;
}

// The largest rectangle of `content`'s proportions inside `frame`, centred.
QRectF toolImageFitted(QSizeF content, QSize frame)
{
    if (content.isEmpty())
        return QRectF(QPointF(0, 0), QSizeF(frame));
    const QSizeF scaled = content.scaled(QSizeF(frame), Qt::KeepAspectRatio);
    return QRectF(QPointF((frame.width() - scaled.width()) / 2, (frame.height() - scaled.height()) / 2), scaled);
}

} // namespace

ToolImage::ToolImage(QImage raster) : m_source(std::move(raster)) {}
ToolImage::ToolImage(QIcon icon) : m_source(std::move(icon)) {}
ToolImage::ToolImage(std::shared_ptr<QSvgRenderer> drawing) : m_source(std::move(drawing)) {}

std::optional<ToolImage> ToolImage::fromFile(const std::filesystem::path& path)
{
    const QString file = QString::fromStdString(path.string());
    if (path.extension() == ".svg") {
        auto drawing = std::make_shared<QSvgRenderer>(file);
        if (!drawing->isValid() || !toolImageSizeAllowed(drawing->defaultSize()))
            return std::nullopt;
        return ToolImage(std::move(drawing));
    }
    QImageReader reader(file);
    // The declared size is checked before any pixel is decoded.
    if (!reader.canRead() || !toolImageSizeAllowed(reader.size()))
        return std::nullopt;
    QImage raster = reader.read();
    if (raster.isNull())
        return std::nullopt;
    return ToolImage(std::move(raster));
}

QImage ToolImage::draw(QSize pixels, std::optional<QColor> tint) const
{
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (pixels.isEmpty())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto* raster = std::get_if<QImage>(&m_source)) {
        painter.drawImage(toolImageFitted(QSizeF(raster->size()), pixels), *raster);
    } else if (const auto* drawing = std::get_if<std::shared_ptr<QSvgRenderer>>(&m_source)) {
        (*drawing)->render(&painter, toolImageFitted((*drawing)->viewBoxF().size(), pixels));
    } else {
        const QIcon& icon = std::get<QIcon>(m_source);
        const QPixmap pixmap = icon.pixmap(pixels);
        painter.drawPixmap(toolImageFitted(QSizeF(pixmap.size()), pixels), pixmap, QRectF(pixmap.rect()));
    }
    if (tint) {
        // The drawing's coverage is kept, its colours replaced.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(canvas.rect(), *tint);
    }
    return canvas;
}

} // namespace skeinwell
