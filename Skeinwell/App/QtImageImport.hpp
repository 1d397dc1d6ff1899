#pragma once

#include "SkeinwellRuntime/Model/ImageImport.hpp"

namespace skeinwell {

// The image import through Qt's image reader: PNG, JPEG and TIFF, HEIC where
// a plugin for it is installed. The EXIF orientation is applied; the pixel
// count the header declares is checked before anything is decoded.
class QtImageImport final : public ImageImport {
public:
    std::vector<std::uint8_t> importedJpeg(const std::filesystem::path& file) const override;
};

} // namespace skeinwell
