#include "SkeinwellCore/Review/BrandColours.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

std::optional<std::uint32_t> brandHexValue(std::string_view hex)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (hex.empty() || error != std::errc() || end != hex.data() + hex.size())
        return std::nullopt;
    return value;
}

} // namespace

BrandColourTable BrandColours::parse(std::string_view text)
{
    std::vector<BrandSource> sources;
    try {
        const nlohmann::json document = JsonReader::parse(text);
        if (!document.is_array())
            return {};
        for (const nlohmann::json& entry : document) {
            if (!entry.is_object())
                return {};
            const auto slug = entry.find("slug");
            const auto hex = entry.find("hex");
            // One unusable entry makes the whole table unusable.
            if (slug == entry.end() || hex == entry.end() || !slug->is_string() || !hex->is_string())
                return {};
            sources.push_back({slug->get<std::string>(), hex->get<std::string>()});
        }
    } catch (const DecodingError&) {
        return {};
    }
    BrandColourTable colours;
    for (const BrandSource& source : sources)
        if (const std::optional<std::uint32_t> value = brandHexValue(source.hex))
            colours.insert_or_assign(source.slug, *value);
    return colours;
}

std::string BrandColours::key(std::string_view asset)
{
    if (const std::size_t slash = asset.rfind('/'); slash != std::string_view::npos)
        asset.remove_prefix(slash + 1);
    if (const std::size_t dot = asset.rfind('.'); dot != std::string_view::npos)
        asset = asset.substr(0, dot);
    std::string key;
    for (std::string_view piece : Text::piecesBetween(asset, "site-"))
        key += piece;
    return key;
}

} // namespace skeinwell
