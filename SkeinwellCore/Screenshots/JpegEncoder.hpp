#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"

// JPEG files of our own rasters, through libjpeg-turbo.
namespace skeinwell {

// One baseline JPEG of `image` at `quality` (1 to 100), with 4:2:0 chroma
// subsampling and the accurate integer DCT, whose output is the same on every
// run and every processor. The image is encoded as if drawn onto black: its
// premultiplied colour is written and its alpha dropped. None when the image
// is empty, the quality is out of range or the encoder fails.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const RasterImage& image, int quality);

// The opaque image held by a JPEG file; none when the data is not a JPEG the
// decoder reads without warnings or its size is out of RasterImage's range.
std::optional<RasterImage> decodeJpeg(std::span<const std::uint8_t> jpeg);

} // namespace skeinwell
