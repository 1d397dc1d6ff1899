#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"

#include <memory>

#include <turbojpeg.h>

namespace skeinwell {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

constexpr int subsampling = TJSAMP_420;

} // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const RasterImage& image, int quality)
{
    if (image.isEmpty() || quality < 1 || quality > 100)
        return std::nullopt;
    const Handle handle(tjInitCompress());
    if (!handle)
        return std::nullopt;
    // Writing into a buffer of the worst-case size, with reallocation turned
    // off, costs one allocation and never hands memory across the library.
    std::vector<std::uint8_t> jpeg(tjBufSize(image.width(), image.height(), subsampling));
    unsigned char* output = jpeg.data();
    unsigned long size = jpeg.size();
    const int result = tjCompress2(handle.get(), image.pixels().data(), image.width(), static_cast<int>(image.stride()),
        image.height(), TJPF_RGBX, &output, &size, subsampling, quality, TJFLAG_NOREALLOC | TJFLAG_ACCURATEDCT);
    if (result != 0 || output != jpeg.data() || size > jpeg.size())
        return std::nullopt;
    jpeg.resize(size);
    return jpeg;
}

std::optional<RasterImage> decodeJpeg(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.empty())
        return std::nullopt;
    const Handle handle(tjInitDecompress());
    if (!handle)
        return std::nullopt;
    int width = 0;
    int height = 0;
    int jpegSubsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &jpegSubsampling, &colourspace)
        != 0)
        return std::nullopt;
    // The header's size is checked before any pixel memory is allocated for it.
    auto image = RasterImage::make(width, height);
    if (!image)
        return std::nullopt;
    if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), image->pixels().data(), width,
            static_cast<int>(image->stride()), height, TJPF_RGBA, TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING)
        != 0)
        return std::nullopt;
    return image;
}

} // namespace skeinwell
