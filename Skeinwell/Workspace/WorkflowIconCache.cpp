#include "Skeinwell/Workspace/WorkflowIconCache.hpp"

#include <array>
#include <utility>

#include "Skeinwell/Workspace/ToolImageSource.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// Coloured brand images the round badge replaces with template drawings.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> roundBadgeSubstitutions = {{
    {"webflow.png", "Library/webflow.svg"},
    {"stripe.png", "Library/stripe.svg"},
    {"mailchimp.png", "Library/mailchimp.svg"},
    {"google-sheets.svg", "Library/googlesheets.svg"},
    {"make.ico", "Library/make.svg"},
}};

const QColor& youColour()
{
    static const QColor colour(66, 133, 244);
    return colour;
}

bool isYou(std::string_view name) { return Text::lowercased(name) == "you"; }

} // namespace

std::string WorkflowIconCache::normalizedName(std::string_view name) { return Text::trimmed(Text::lowercased(name)); }

std::string WorkflowIconCache::substitutedAsset(std::string_view asset)
{
    for (const auto& [original, replacement] : roundBadgeSubstitutions)
        if (asset == original)
            return std::string(replacement);
    return std::string(asset);
}

WorkflowIconCache::Style WorkflowIconCache::style(std::string_view name)
{
    std::string normalized = normalizedName(name);
    if (const auto found = m_styles.find(normalized); found != m_styles.end())
        return found->second;
    // Built from the normalised name, so the first spelling asked for does
    // not decide the style of every other.
    Style built = load(normalized);
    if (m_styles.size() >= capacity)
        m_styles.clear();
    m_styles.emplace(std::move(normalized), built);
    return built;
}

WorkflowIconCache::Style WorkflowIconCache::load(std::string_view name)
{
    ToolVisual visual = ToolVisual::resolve(name);
    if (visual.asset)
        visual.asset = substitutedAsset(*visual.asset);
    Style style;
    style.image = loadImage(visual.asset, visual, name);
    style.isTemplate = visual.asset && visual.asset->starts_with(templateFolder);
    style.background = colour(visual.asset, visual.symbol, name);
    style.symbol = isYou(name) ? std::string("person") : visual.symbol;
    style.foreground = contrastColour(style.background);
    return style;
}

std::optional<ToolImage> WorkflowIconCache::loadImage(
    const std::optional<std::string>& asset, const ToolVisual& visual, std::string_view name)
{
    if (asset && m_source.hasResourceFolder())
        if (std::optional<ToolImage> image = m_source.resourceImage(*asset))
            return image;
    if (visual.bundleID)
        if (std::optional<ToolImage> icon = m_source.applicationIcon(*visual.bundleID))
            return icon;
    return m_source.applicationIconNamed(name);
}

QColor WorkflowIconCache::colour(const std::optional<std::string>& asset, std::string_view symbol, std::string_view name)
{
    return colour(asset, symbol, name, brandColours());
}

QColor WorkflowIconCache::colour(const std::optional<std::string>& asset, std::string_view symbol,
    std::string_view name, const BrandColours& brandColours)
{
    if (asset) {
        if (*asset == "tally.png")
            return QColor(255, 255, 255);
        if (*asset == "site-memberstack.png")
            return QColor(41, 98, 255);
        const std::string key = colourKey(*asset);
        if (const auto found = brandColours.find(key); found != brandColours.end())
            return QColor(static_cast<int>((found->second >> 16) & 0xFF), static_cast<int>((found->second >> 8) & 0xFF),
                static_cast<int>(found->second & 0xFF));
        if (key == "openai")
            return QColor(65, 41, 145);
    }
    if (isYou(name) || symbol == "folder.fill")
        return youColour();
    if (symbol == "network")
        return QColor(121, 81, 176);
    return QColor(53, 57, 66);
}

QColor WorkflowIconCache::contrastColour(const QColor& background)
{
    const double luminance =
        0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    if (luminance > 0.62)
        return QColor::fromRgbF(0.08F, 0.08F, 0.08F);
    return QColor(255, 255, 255);
}

const WorkflowIconCache::BrandColours& WorkflowIconCache::brandColours()
{
    if (!m_brandColours) {
        const std::optional<std::string> text = m_source.resourceText(brandColoursFile);
        m_brandColours = text ? parseBrandColours(*text) : BrandColours();
    }
    return *m_brandColours;
}

} // namespace skeinwell
