#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QColor>

#include "Skeinwell/Workspace/ToolImage.hpp"
#include "SkeinwellCore/Review/BrandColours.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"

namespace skeinwell {

class ToolImageSource;

// The looks of the round tool badge: a brand-coloured disc with the tool's
// image, template drawings tinted to contrast with the disc, or its symbol.
// Styles are kept per normalised name. GUI thread only.
class WorkflowIconCache {
public:
    struct Style {
        std::optional<ToolImage> image;
        bool isTemplate = false; // a one-colour drawing, tinted with `foreground`
        QColor background;
        QColor foreground;
        std::string symbol; // drawn when there is no image
    };

    using BrandSource = skeinwell::BrandSource;
    using BrandColours = BrandColourTable;

    static constexpr std::size_t capacity = 256;
    // The brand colour table, inside the "BrandIcons" folder.
    static constexpr std::string_view brandColoursFile = "Library/SOURCES.json";
    // Template drawings live in this folder.
    static constexpr std::string_view templateFolder = "Library/";

    explicit WorkflowIconCache(ToolImageSource& source) : m_source(source) {}

    // Lower-cased, then trimmed of white space and line breaks.
    static std::string normalizedName(std::string_view name);
    // The round badge's version of an asset: the template drawing that
    // replaces a coloured image, or the asset itself.
    static std::string substitutedAsset(std::string_view asset);

    // The cached style for a tool name; every spelling of one normalised
    // name gets the same style.
    Style style(std::string_view name);
    // One style, uncached.
    Style load(std::string_view name);
    // The brand image, else the application icon by id, else by name.
    std::optional<ToolImage> loadImage(
        const std::optional<std::string>& asset, const ToolVisual& visual, std::string_view name);
    // The disc's colour for an asset, a symbol and a tool name.
    QColor colour(const std::optional<std::string>& asset, std::string_view symbol, std::string_view name);
    static QColor colour(const std::optional<std::string>& asset, std::string_view symbol, std::string_view name,
        const BrandColours& brandColours);
    // Near-black on light discs, white otherwise.
    static QColor contrastColour(const QColor& background);

    // The brand colours, read from the folder on first use.
    const BrandColours& brandColours();
    // The table in the text of its file (see BrandColours::parse).
    static BrandColours parseBrandColours(std::string_view text) { return skeinwell::BrandColours::parse(text); }
    // The table key of an asset (see BrandColours::key).
    static std::string colourKey(std::string_view asset) { return skeinwell::BrandColours::key(asset); }

    std::size_t size() const { return m_styles.size(); }

private:
    ToolImageSource& m_source;
    std::unordered_map<std::string, Style> m_styles;
    std::optional<BrandColours> m_brandColours;
};

} // namespace skeinwell
