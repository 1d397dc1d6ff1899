#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace skeinwell {

// Turns an image file the user picked into the JPEG of an attached
// screenshot: orientation applied, the longest side at most
// `maximumSide` (never enlarged), quality `jpegQuality`.
class ImageImport {
public:
    static constexpr int maximumSide = 2400;
    static constexpr int jpegQuality = 90;
    // Files whose header declares more pixels are refused before decoding: a
    // few kilobytes can declare an image that exhausts memory.
    static constexpr std::int64_t maximumPixels = 100'000'000;

    virtual ~ImageImport() = default;

    // The JPEG bytes, empty when encoding gave nothing. Throws AnalysisError
    // with "This image could not be opened." for a file that cannot be read
    // or decoded, or declares too many pixels.
    virtual std::vector<std::uint8_t> importedJpeg(const std::filesystem::path& file) const = 0;
};

} // namespace skeinwell
