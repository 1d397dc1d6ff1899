#pragma once

#include <cstddef>
#include <optional>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

// What a step that clears marks from the page the recogniser reads (dark
// text on light) changed: the tests of each such step count the pixels it
// cleared where the mark was and everywhere else.
namespace skeinwell::fixtures {

// The page the recogniser makes of `image` before it clears any mark.
inline ScreenTextPage::GreyPage pageOf(const RasterImage& image)
{
    return ScreenTextPage::darkTextOnLight(ScreenTextPage::greyOf(image));
}

// The pixels of `rect` in `after` that differ from `before`'s, and all of
// them outside it.
struct PageChanges {
    int inside = 0;
    int outside = 0;
};

inline PageChanges changesBetween(
    const ScreenTextPage::GreyPage& before, const ScreenTextPage::GreyPage& after, std::optional<PixelRect> rect)
{
    PageChanges changes;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * before.width + x;
            if (before.pixels[at] == after.pixels[at])
                continue;
            const bool in
                = rect && x >= rect->x && x < rect->x + rect->width && y >= rect->y && y < rect->y + rect->height;
            ++(in ? changes.inside : changes.outside);
        }
    }
    return changes;
}

} // namespace skeinwell::fixtures
