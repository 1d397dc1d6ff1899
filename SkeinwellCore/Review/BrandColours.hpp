#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace skeinwell {

// One entry of the brand colour table ("Library/SOURCES.json" in the
// "BrandIcons" folder).
struct BrandSource {
    std::string slug;
    std::string hex; // base-16 digits, no prefix: "ff5a1f"
};

// Brand colours by slug, 0xRRGGBB in the low 24 bits.
using BrandColourTable = std::map<std::string, std::uint32_t, std::less<>>;

namespace BrandColours {

// The table in the text of its file: a JSON array of objects with text
// "slug" and "hex" (other keys ignored). Entries whose "hex" is not wholly a
// base-16 number of at most 32 bits are skipped; a later slug replaces an
// earlier one. A text that does not decode, or any entry without both keys,
// gives an empty table.
BrandColourTable parse(std::string_view text);
// The table key of an image path: its file name without the last extension,
// with every "site-" removed ("Library/site-acme.svg" is "acme").
std::string key(std::string_view asset);

} // namespace BrandColours

} // namespace skeinwell
