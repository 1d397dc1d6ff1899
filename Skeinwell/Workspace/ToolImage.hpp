#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>

class QSvgRenderer;

namespace skeinwell {

// A tool's image as decoded from its source: a raster image, a vector
// drawing or a desktop icon, drawn at whatever size a view asks for.
class ToolImage {
public:
    // Larger declared sizes count as images that do not load.
    static constexpr int maximumSide = 4096;

    explicit ToolImage(QImage raster);
    explicit ToolImage(QIcon icon);

    // The image in the file at `path`: a drawing for ".svg", else any format
    // Qt reads. None when it does not load.
    static std::optional<ToolImage> fromFile(const std::filesystem::path& path);

    // The image scaled to fit `pixels` and centred, on transparency; with a
    // tint, every covered pixel takes the tint's colour (one-colour
    // templates).
    QImage draw(QSize pixels, std::optional<QColor> tint = std::nullopt) const;

private:
    explicit ToolImage(std::shared_ptr<QSvgRenderer> drawing);

    std::variant<QImage, std::shared_ptr<QSvgRenderer>, QIcon> m_source;
};

} // namespace skeinwell
