#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellCore/Screenshots/RasterImage.hpp"

namespace skeinwell::fixtures {

// An image of one colour. One row is filled pixel by pixel and copied to
// the others: a pixel loop over a whole window costs a tenth of a second in
// the sanitizer build, and every model fixture makes one.
inline RasterImage filled(int width, int height, Rgba colour)
{
    auto image = RasterImage::make(width, height);
    image->fill({0, 0, width, 1}, colour);
    const std::span<const std::uint8_t> first = image->row(0);
    for (int y = 1; y < height; ++y)
        std::ranges::copy(first, image->row(y).begin());
    return *image;
}

// A time well inside the supported range, for tables that count from it.
inline constexpr Date screenshotEpoch{800'000'000};

// Bytes that pass the JPEG check: the signature, then `seed` so that two
// seeds give two different fingerprints, padded with zeros to `size`.
inline std::vector<std::uint8_t> jpegBytes(std::uint32_t seed, std::size_t size = 64)
{
    std::vector<std::uint8_t> data(std::max<std::size_t>(size, 7), 0);
    data[0] = 0xFF;
    data[1] = 0xD8;
    data[2] = 0xFF;
    for (std::size_t i = 0; i < 4; ++i)
        data[3 + i] = static_cast<std::uint8_t>(seed >> (8 * i));
    data.resize(size);
    return data;
}

// A sound automatic frame captured `offset` seconds after screenshotEpoch.
inline AnalysisImage automaticFrame(std::string id, std::string observationID, double offset, std::int64_t score = 50,
    std::vector<std::uint8_t> data = {})
{
    if (data.empty())
        data = jpegBytes(static_cast<std::uint32_t>(std::hash<std::string>()(id)));
    return AnalysisImage(std::move(id), std::move(observationID), std::move(data), AnalysisImage::Origin::automatic,
        screenshotEpoch + offset, std::nullopt, "Ambiguous visible selection", score, true, 1);
}

inline AnalysisImage attachedImage(std::string id, std::string observationID, std::vector<std::uint8_t> data = {})
{
    if (data.empty())
        data = jpegBytes(static_cast<std::uint32_t>(std::hash<std::string>()(id)));
    return AnalysisImage(std::move(id), std::move(observationID), std::move(data), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// A work observation that needs a screenshot, seen from `offset` to
// `offset + span` seconds after screenshotEpoch.
inline Activity screenshotObservation(
    std::string id, double offset, double span = 0, std::string title = "Order 1042 - Shop admin")
{
    Activity activity;
    activity.id = std::move(id);
    activity.timestamp = screenshotEpoch + offset;
    activity.lastSeen = screenshotEpoch + offset + span;
    activity.app = "Firefox";
    activity.bundleID = "org.mozilla.firefox";
    activity.title = std::move(title);
    activity.text = "Order 1042 for the Berlin customer is waiting for review";
    activity.visualEvidenceNeeded = true;
    return activity;
}

} // namespace skeinwell::fixtures
