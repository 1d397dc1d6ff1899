#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"

// Turns a screenshot of the user's window and the text lines recognised in it
// into a frame that may be kept and later shown to the model: screens with
// credentials, secret keys or card details give no frame at all; elsewhere
// every line that redaction would change, and every value next to a secret
// label, is painted over; the result is downsized and encoded as JPEG, with
// three fingerprints that the capture decision compares across captures.
namespace skeinwell::ScreenshotSanitizer {

// A rectangle normalised to an image: 0 to 1 on both axes, origin at the
// lower left, y growing upwards (the text recogniser's convention).
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }
    bool operator==(const NormalizedRect&) const = default;
};

// One line of text recognised in a screenshot.
struct Line {
    std::string text;
    NormalizedRect bounds;
    std::optional<float> confidence; // 0 to 1

    bool operator==(const Line&) const = default;
};

// A sanitised frame, ready to be kept as an automatic screenshot.
struct Frame {
    std::vector<std::uint8_t> jpeg;
    std::string fingerprint; // SHA-256 of `jpeg`
    std::string layoutFingerprint; // layoutDigest of the downsized image
    std::optional<std::string> controlFingerprint; // controlDigest of the masked full-size image

    bool operator==(const Frame&) const = default;
};

// Pixels of a frame's longer side.
inline constexpr int maximumDimension = 1800;
// Bytes of a frame's JPEG.
inline constexpr std::size_t maximumBytes = 600'000;
// JPEG qualities tried in turn until the file fits: 0.72, 0.55 and 0.38 on
// libjpeg's 1 to 100 scale.
inline constexpr std::array<int, 3> jpegQualities = {72, 55, 38};
// A recognised field value below this confidence may be misread.
inline constexpr float lowConfidenceThreshold = 0.6f;
// Opaque red 0.09, green 0.10, blue 0.12.
inline constexpr Rgba maskColour = {23, 26, 31, 255};
// Pixels by which a mask reaches beyond a line's box on every side, so that
// anti-aliased glyph edges outside the recognised box are covered too.
inline constexpr int maskPadding = 4;

// True when the lines show a sign-in with a credential, a secret being
// revealed, or card details.
bool isSensitiveScreen(std::span<const Line> lines);
// True when the text mentions selection controls but none of their states.
bool hasAmbiguousSelection(std::string_view text);
// True when a field or selection line was recognised with low confidence.
bool hasLowConfidenceFields(std::span<const Line> lines);

// The image drawn onto an opaque background with the sensitive lines painted
// over in the mask colour; none for a sensitive screen, an empty image or any
// line box that is not sound.
std::optional<RasterImage> maskedImage(const RasterImage& image, std::span<const Line> lines);
// The masked image downsized to at most maximumDimension on its longer side
// and encoded at the first quality that fits maximumBytes, with its
// fingerprints; none when the image cannot be masked or no encoding fits.
// `includeFieldRegions` adds the lines holding ":" to the control
// fingerprint, for screens whose field values were hard to read.
std::optional<Frame> prepare(const RasterImage& image, std::span<const Line> lines, bool includeFieldRegions);
// The control fingerprint `prepare` would give the frame, without making
// the frame: what tells whether a selection changed.
std::optional<std::string> selectionState(
    const RasterImage& image, std::span<const Line> lines, bool includeFieldRegions);

// The building blocks of `prepare`. A coarse digest of the image's
// appearance, from a 96 × 64 thumbnail at 4 bits per colour component.
std::optional<std::string> layoutDigest(const RasterImage& image);
// A digest of the pixels around the lines that name selection controls (and,
// with `includeFields`, around the lines holding ":"), so a checkbox that
// changes state changes the digest even when the recognised words do not;
// none when no line qualifies or a region cannot be read.
std::optional<std::string> controlDigest(const RasterImage& image, std::span<const Line> lines, bool includeFields);

} // namespace skeinwell::ScreenshotSanitizer
