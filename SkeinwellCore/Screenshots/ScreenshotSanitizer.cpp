#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"

namespace skeinwell::ScreenshotSanitizer {

namespace {

constexpr int layoutWidth = 96;
constexpr int layoutHeight = 64;

// Recognised boxes may overshoot the image edge by a hair; anything beyond
// this is a broken recognition result, and the whole screenshot is dropped
// rather than masked at guessed positions.
constexpr double boxTolerance = 1.01;

// The neighbourhood of a secret label, in normalised units: the value sits on
// the same row or directly beneath the label.
constexpr double belowOverlapTolerance = 0.01;
constexpr double belowMaximumGap = 0.07;
constexpr double belowMaximumLeftOffset = 0.18;

// The region around a control line that the control digest reads: wide
// enough horizontally to take in a checkbox or radio button beside the label.
constexpr double controlMarginLineWidths = 3;
constexpr double controlMinimumHorizontalMargin = 0.04;
constexpr double controlMarginLineHeights = 0.75;
constexpr double controlMinimumVerticalMargin = 0.02;

constexpr std::array<std::string_view, 8> signInCues
    = {"sign in", "log in", "login", "verify your", "verification code", "two-factor", "two factor", "one-time code"};
constexpr std::array<std::string_view, 5> credentialCues
    = {"password", "authentication code", "verification code", "one-time code", "security code"};
constexpr std::array<std::string_view, 7> secretRevealPhrases = {"recovery phrase", "seed phrase", "private key",
    "recovery codes", "secret api key", "reveal api key", "show api key"};
constexpr std::array<std::string_view, 2> cardNumberPhrases = {"card number", "credit card number"};
constexpr std::array<std::string_view, 4> cardDetailWords = {"cvc", "cvv", "expiry", "expiration"};

constexpr std::array<std::string_view, 9> secretLabels = {"password", "passwd", "api key", "api_key", "secret",
    "access token", "access_token", "onboarding code", "onboardingcode"};

const Regex& selectionControlPattern()
{
    static const Regex pattern(
        R"((?i)\b(checkbox|radio|tags?|categor(?:y|ies)|options?|drop[ -]?down|selected|unselected|checked|unchecked)\b)");
    return pattern;
}

const Regex& selectionStatePattern()
{
    static const Regex pattern(R"((?i)\b(selected|unselected|checked|unchecked)\b)");
    return pattern;
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& phrases)
{
    return std::ranges::any_of(phrases, [&](std::string_view phrase) { return text.find(phrase) != text.npos; });
}

bool isSound(const NormalizedRect& box)
{
    return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height)
        && box.width > 0 && box.height > 0 && box.minX() >= 0 && box.minY() >= 0 && box.maxX() <= boxTolerance
        && box.maxY() <= boxTolerance;
}

// The whole pixels that a normalised box touches in an image of
// `width` × `height`, measured from the upper left with y growing downwards.
// Recognised boxes have their origin at the lower left; this is the one place
// where they become pixels. Rounding goes outwards, so a mask covers every
// pixel that a box touches and a region never loses a partial pixel.
PixelRect pixelRect(const NormalizedRect& box, int width, int height)
{
    const double left = box.minX() * width;
    const double top = (1 - box.maxY()) * height;
    const double right = left + box.width * width;
    const double bottom = top + box.height * height;
    // Clamped so that the conversion to int is defined for any finite box.
    constexpr double limit = 1 << 30;
    const auto toPixel = [&](double value) { return static_cast<int>(std::clamp(value, -limit, limit)); };
    const int x = toPixel(std::floor(left));
    const int y = toPixel(std::floor(top));
    return {x, y, toPixel(std::ceil(right)) - x, toPixel(std::ceil(bottom)) - y};
}

bool isSecretLabelLine(std::string_view text)
{
    const std::string lower = Text::trimmed(Text::lowercased(text));
    return std::ranges::any_of(secretLabels, [&](std::string_view label) {
        if (!lower.starts_with(label))
            return false;
        const std::string_view rest = std::string_view(lower).substr(label.size());
        return rest.empty() || rest.starts_with(":") || rest.starts_with(" =");
    });
}

// Whether `other` is where the value of the secret label on `label` would be
// shown: on the same row, or directly beneath it.
bool isNearSecretLabel(const NormalizedRect& label, const NormalizedRect& other)
{
    const bool sameRow = std::abs(other.midY() - label.midY()) < std::max(label.height, other.height);
    const bool justBelow = other.maxY() <= label.minY() + belowOverlapTolerance
        && label.minY() - other.maxY() < belowMaximumGap
        && std::abs(label.minX() - other.minX()) < belowMaximumLeftOffset;
    return sameRow || justBelow;
}

struct RedactionSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The lines that hold anything redaction masks, read as the observation's
// text reads them: joined by line breaks in reading order, so a key that
// recognition wrapped onto the next line, or an address cut after a "." at
// a line's end, takes the lines of all its parts.
std::vector<bool> linesRedactionMasks(std::span<const Line> lines)
{
    std::string joined;
    std::vector<RedactionSpan> spans;
    for (const Line& line : lines) {
        if (!spans.empty())
            joined += '\n';
        const std::size_t begin = joined.size();
        joined += Text::repairUtf8(line.text);
        spans.push_back({begin, joined.size()});
    }
    // Both lists run along the text, so one pass pairs them.
    std::vector<bool> masked(lines.size(), false);
    std::size_t first = 0;
    for (const Privacy::MaskedRange& range : Privacy::maskedRanges(joined)) {
        while (first < spans.size() && spans[first].end <= range.begin)
            ++first;
        for (std::size_t i = first; i < spans.size() && spans[i].begin < range.end; ++i)
            masked[i] = true;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        masked[i] = masked[i] || Privacy::redact(lines[i].text) != lines[i].text;
    return masked;
}

std::vector<bool> maskedLines(std::span<const Line> lines)
{
    std::vector<bool> masked = linesRedactionMasks(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isSecretLabelLine(lines[i].text))
            continue;
        masked[i] = true;
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (j != i && isNearSecretLabel(lines[i].bounds, lines[j].bounds))
                masked[j] = true;
    }
    return masked;
}

// Whether an image with these lines may be masked at all: not a sensitive
// screen, not an empty image, every line box sound.
bool maskable(const RasterImage& image, std::span<const Line> lines)
{
    return !isSensitiveScreen(lines) && !image.isEmpty()
        && std::ranges::all_of(lines, [](const Line& line) { return isSound(line.bounds); });
}

// The rectangles painted over in the mask colour, in the pixels of a
// `width` × `height` image.
std::vector<PixelRect> maskBoxes(std::span<const Line> lines, int width, int height)
{
    std::vector<PixelRect> boxes;
    const std::vector<bool> mask = maskedLines(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!mask[i])
            continue;
        const PixelRect box = pixelRect(lines[i].bounds, width, height);
        boxes.push_back(
            {box.x - maskPadding, box.y - maskPadding, box.width + 2 * maskPadding, box.height + 2 * maskPadding});
    }
    return boxes;
}

std::optional<RasterImage> masked(const RasterImage& image, std::span<const Line> lines)
{
    if (!maskable(image, lines))
        return std::nullopt;
    RasterImage canvas = image.opaque();
    for (const PixelRect& box : maskBoxes(lines, canvas.width(), canvas.height()))
        canvas.fill(box, maskColour);
    return canvas;
}

bool isControlLine(const Line& line, bool includeFields)
{
    return selectionControlPattern().search(line.text) || (includeFields && line.text.find(':') != std::string::npos);
}

// The line's box with the control margin on every side, within the image.
std::optional<NormalizedRect> controlRegion(const NormalizedRect& box)
{
    const double horizontal = std::max(controlMarginLineWidths * box.height, controlMinimumHorizontalMargin);
    const double vertical = std::max(controlMarginLineHeights * box.height, controlMinimumVerticalMargin);
    const double left = std::max(box.minX() - horizontal, 0.0);
    const double bottom = std::max(box.minY() - vertical, 0.0);
    const double right = std::min(box.maxX() + horizontal, 1.0);
    const double top = std::min(box.maxY() + vertical, 1.0);
    if (right <= left || top <= bottom)
        return std::nullopt;
    return NormalizedRect{left, bottom, right - left, top - bottom};
}

// Feeds each row's bytes with the low 4 bits dropped, so shading that the eye
// cannot tell apart does not change the digest.
void feedHighNibbles(Sha256Hasher& hasher, const RasterImage& image)
{
    std::vector<std::uint8_t> shifted(static_cast<std::size_t>(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        std::ranges::transform(image.row(y).first(shifted.size()), shifted.begin(),
            [](std::uint8_t byte) { return static_cast<std::uint8_t>(byte >> 4); });
        hasher.raw(std::span<const std::uint8_t>(shifted));
    }
}

} // namespace

bool isSensitiveScreen(std::span<const Line> lines)
{
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i].text;
    }
    const std::string text = Text::lowercased(joined);
    if (containsAny(text, signInCues) && containsAny(text, credentialCues))
        return true;
    if (containsAny(text, secretRevealPhrases))
        return true;
    return containsAny(text, cardNumberPhrases) && containsAny(text, cardDetailWords);
}

bool hasAmbiguousSelection(std::string_view text)
{
    return selectionControlPattern().search(text) && !selectionStatePattern().search(text);
}

bool hasLowConfidenceFields(std::span<const Line> lines)
{
    return std::ranges::any_of(lines, [](const Line& line) {
        return line.confidence && std::isfinite(*line.confidence) && *line.confidence < lowConfidenceThreshold
            && (selectionControlPattern().search(line.text) || line.text.find(':') != std::string::npos);
    });
}

std::optional<RasterImage> maskedImage(const RasterImage& image, std::span<const Line> lines)
{
    try {
        return masked(image, lines);
    } catch (const std::bad_alloc&) {
        // A screenshot too large to copy is dropped like any other frame
        // that cannot be made.
        return std::nullopt;
    }
}

namespace {

// controlDigest() of `image`, or, with `masks`, of `image` made opaque and
// with `masks` painted over in the mask colour: the digest of the masked
// image, from the pixels of the controls' regions alone.
std::optional<std::string> digestOfControls(const RasterImage& image, std::span<const Line> lines, bool includeFields,
    const std::optional<std::vector<PixelRect>>& masks)
{
    std::vector<const Line*> controls;
    for (const Line& line : lines)
        if (isControlLine(line, includeFields))
            controls.push_back(&line);
    if (controls.empty())
        return std::nullopt;
    std::ranges::stable_sort(controls, [](const Line* a, const Line* b) {
        if (a->bounds.minY() != b->bounds.minY())
            return a->bounds.minY() < b->bounds.minY();
        if (a->bounds.minX() != b->bounds.minX())
            return a->bounds.minX() < b->bounds.minX();
        return a->text < b->text;
    });

    Sha256Hasher hasher;
    for (const Line* line : controls) {
        // Only sound boxes have a region; prepare checks every box before
        // it gets here.
        const auto region = isSound(line->bounds) ? controlRegion(line->bounds) : std::nullopt;
        if (!region)
            return std::nullopt;
        const PixelRect area = pixelRect(*region, image.width(), image.height());
        auto crop = image.cropped(area);
        if (!crop)
            return std::nullopt;
        if (masks) {
            crop = crop->opaque();
            for (const PixelRect& box : *masks)
                crop->fill({box.x - area.x, box.y - area.y, box.width, box.height}, maskColour);
        }
        hasher.raw(Privacy::redact(line->text));
        hasher.raw(Text::decimal(crop->width()) + "x" + Text::decimal(crop->height()) + ":");
        feedHighNibbles(hasher, *crop);
    }
    return hasher.finalHex();
}

} // namespace

std::optional<std::string> selectionState(
    const RasterImage& image, std::span<const Line> lines, bool includeFieldRegions)
{
    try {
        if (!maskable(image, lines))
            return std::nullopt;
        // Each control's region is masked alone, as it shows in the masked
        // image, rather than the whole window.
        return digestOfControls(image, lines, includeFieldRegions, maskBoxes(lines, image.width(), image.height()));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Frame> prepare(const RasterImage& image, std::span<const Line> lines, bool includeFieldRegions)
{
    try {
        const auto full = masked(image, lines);
        if (!full)
            return std::nullopt;
        const double scale
            = std::min(static_cast<double>(maximumDimension) / std::max(full->width(), full->height()), 1.0);
        const int width = std::max(static_cast<int>(scale * full->width()), 1);
        const int height = std::max(static_cast<int>(scale * full->height()), 1);
        const auto downsized = full->scaled(width, height, RasterImage::Filter::high);
        if (!downsized)
            return std::nullopt;
        auto layout = layoutDigest(*downsized);
        if (!layout)
            return std::nullopt;
        auto control = controlDigest(*full, lines, includeFieldRegions);
        for (const int quality : jpegQualities) {
            auto jpeg = encodeJpeg(*downsized, quality);
            if (!jpeg)
                return std::nullopt;
            if (jpeg->size() <= maximumBytes) {
                std::string fingerprint = sha256Hex(std::span<const std::uint8_t>(*jpeg));
                return Frame{std::move(*jpeg), std::move(fingerprint), std::move(*layout), std::move(control)};
            }
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> layoutDigest(const RasterImage& image)
{
    const auto thumbnail = image.scaled(layoutWidth, layoutHeight, RasterImage::Filter::low);
    if (!thumbnail)
        return std::nullopt;
    std::vector<std::uint8_t> colours;
    colours.reserve(static_cast<std::size_t>(layoutWidth) * layoutHeight * 3);
    for (int y = 0; y < layoutHeight; ++y)
        for (int x = 0; x < layoutWidth; ++x) {
            const Rgba pixel = thumbnail->pixel(x, y);
            for (std::size_t c = 0; c < 3; ++c)
                colours.push_back(static_cast<std::uint8_t>(pixel[c] >> 4));
        }
    return sha256Hex(std::span<const std::uint8_t>(colours));
}

std::optional<std::string> controlDigest(const RasterImage& image, std::span<const Line> lines, bool includeFields)
{
    return digestOfControls(image, lines, includeFields, std::nullopt);
}

} // namespace skeinwell::ScreenshotSanitizer
