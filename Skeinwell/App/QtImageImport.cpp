#include "Skeinwell/App/QtImageImport.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"
#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

[[noreturn]] void refuseImport() { throw AnalysisError(std::string(AppModel::unreadableImageError)); }

// The side lengths that fit `maximum` on the longest side, never larger
// than the image.
std::pair<int, int> importedSize(int width, int height, int maximum)
{
    const int longest = std::max(width, height);
    if (longest <= maximum)
        return {width, height};
    const double scale = static_cast<double>(maximum) / longest;
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
        std::max(1, static_cast<int>(std::lround(height * scale)))};
}

// The decoded image in the raster's pixel format. A side beyond the
// raster's range (a long panorama) is brought within it by Qt first; the
// final reduction stays the raster's own.
std::optional<RasterImage> importedRaster(QImage decoded)
{
    if (std::max(decoded.width(), decoded.height()) > RasterImage::maximumSide)
        decoded = decoded.scaled(
            RasterImage::maximumSide, RasterImage::maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // In place where the depth allows, so a large photo is not held twice.
    decoded.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (decoded.isNull() || decoded.format() != QImage::Format_RGBA8888_Premultiplied)
        return std::nullopt;
    return RasterImage::fromPixels(decoded.width(), decoded.height(), static_cast<std::size_t>(decoded.bytesPerLine()),
        std::span<const std::uint8_t>(decoded.constBits(), static_cast<std::size_t>(decoded.sizeInBytes())));
}

// Qt's JPEG reader paints what a cut-off file lacks grey and reports
// success; the core's decoder stops at the first warning.
bool isSoundJpeg(const std::filesystem::path& file)
{
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = input.readAll();
    return decodeJpeg(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())))
        .has_value();
}

} // namespace

std::vector<std::uint8_t> QtImageImport::importedJpeg(const std::filesystem::path& file) const
{
    // Qt's own limit (128 MB of pixels) would refuse photos far below ours;
    // ours, checked on the header below, is the one that holds.
    QImageReader::setAllocationLimit(static_cast<int>(maximumPixels * 4 / (1024 * 1024)) + 1);
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    // The declared size comes from the header alone; an image whose size
    // cannot be known before decoding is not decoded either.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()
        || static_cast<std::int64_t>(declared.width()) * declared.height() > maximumPixels)
        refuseImport();
    if (reader.format() == "jpeg" && !isSoundJpeg(file))
        refuseImport();
    QImage decoded = reader.read();
    if (decoded.isNull())
        refuseImport();
    const std::optional<RasterImage> raster = importedRaster(std::move(decoded));
    if (!raster)
        refuseImport();
    const auto [width, height] = importedSize(raster->width(), raster->height(), maximumSide);
    if (width == raster->width() && height == raster->height())
        return encodeJpeg(raster->opaque(), jpegQuality).value_or(std::vector<std::uint8_t>{});
    const std::optional<RasterImage> scaled = raster->scaled(width, height, RasterImage::Filter::high);
    if (!scaled)
        refuseImport();
    return encodeJpeg(scaled->opaque(), jpegQuality).value_or(std::vector<std::uint8_t>{});
}

} // namespace skeinwell
