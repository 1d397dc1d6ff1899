#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <QImage>

#include "Skeinwell/Workspace/ToolImageSource.hpp"
#include "Skeinwell/Workspace/WorkflowIconCache.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"

namespace skeinwell {
namespace {

const std::filesystem::path shippedBrandIcons = SKEINWELL_BRAND_ICONS_DIR;

// The assets the round badge asks for: the tool table's, through its
// substitutions, and the catalogue's.
std::set<std::string> roundBadgeAssets()
{
    std::set<std::string> assets;
    for (const char* tool : {"Webflow", "Stripe", "Mailchimp", "Google Sheets", "Make", "OpenAI", "Tally"})
        assets.insert(WorkflowIconCache::substitutedAsset(ToolVisual::resolve(tool).asset.value_or("")));
    const BrandCatalog catalog = BrandCatalog::load(shippedBrandIcons);
    for (const std::string name : {"airtable", "n8n", "notion", "slack", "zapier", "memberstack", "gmail"})
        if (const auto asset = catalog.asset(name))
            assets.insert(WorkflowIconCache::substitutedAsset(*asset));
    return assets;
}

TEST(BrandIconResourcesTest, EveryAssetOfTheToolTableLoadsForTheSquareBadge)
{
    DesktopToolImageSource source(shippedBrandIcons, {});
    for (const char* tool : {"Webflow", "Stripe", "Mailchimp", "Google Sheets", "Make", "OpenAI", "Tally"}) {
        const std::optional<std::string> asset = ToolVisual::resolve(tool).asset;
        ASSERT_TRUE(asset) << tool;
        EXPECT_TRUE(source.resourceImage(*asset)) << *asset;
    }
}

TEST(BrandIconResourcesTest, EveryTemplateTheRoundBadgeUsesIsABlackDrawing)
{
    DesktopToolImageSource source(shippedBrandIcons, {});
    int templates = 0;
    for (const std::string& asset : roundBadgeAssets()) {
        SCOPED_TRACE(asset);
        const std::optional<ToolImage> loaded = source.resourceImage(asset);
        ASSERT_TRUE(loaded) << "the asset loads";
        if (!asset.starts_with(WorkflowIconCache::templateFolder))
            continue;
        ++templates;
        EXPECT_TRUE(asset.ends_with(".svg"));
        const QImage image = loaded->draw(QSize(64, 64)).convertToFormat(QImage::Format_ARGB32);
        bool inked = false;
        bool blackOnly = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                inked = inked || pixel.alpha() == 255;
                blackOnly = blackOnly && (pixel.alpha() == 0 || (pixel.red() | pixel.green() | pixel.blue()) == 0);
            }
        EXPECT_TRUE(inked);
        EXPECT_TRUE(blackOnly);
    }
    EXPECT_GE(templates, 5);
}

// A badge tells its tool apart by the drawing, not only by the colour: no
// two tools may share one drawing.
TEST(BrandIconResourcesTest, NoTwoTemplatesDrawTheSameMark)
{
    DesktopToolImageSource source(shippedBrandIcons, {});
    std::map<std::string, std::string> drawnBy; // picture bytes → asset
    for (const std::string& asset : roundBadgeAssets()) {
        if (!asset.starts_with(WorkflowIconCache::templateFolder))
            continue;
        const std::optional<ToolImage> loaded = source.resourceImage(asset);
        ASSERT_TRUE(loaded) << asset;
        const QImage image = loaded->draw(QSize(32, 32)).convertToFormat(QImage::Format_ARGB32);
        const std::string bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const auto [earlier, added] = drawnBy.emplace(bytes, asset);
        EXPECT_TRUE(added) << asset << " draws the same mark as " << earlier->second;
    }
    EXPECT_GE(drawnBy.size(), 5u);
}

// The square tiles are a colour and a white mark: two tools whose tiles
// carry the same mark (Make and Mailchimp both drew an M) are told apart by
// colour alone.
TEST(BrandIconResourcesTest, NoTwoSquareTilesCarryTheSameMark)
{
    DesktopToolImageSource source(shippedBrandIcons, {});
    std::map<std::string, std::string> markedBy; // white-pixel mask → asset
    for (const char* tool : {"Webflow", "Stripe", "Mailchimp", "Google Sheets", "Make", "OpenAI", "Tally"}) {
        const std::string asset = ToolVisual::resolve(tool).asset.value_or("");
        if (!asset.ends_with(".png") && !asset.ends_with(".ico"))
            continue;
        const std::optional<ToolImage> loaded = source.resourceImage(asset);
        ASSERT_TRUE(loaded) << asset;
        const QImage image = loaded->draw(QSize(64, 64)).convertToFormat(QImage::Format_ARGB32);
        std::string mask;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                mask += image.pixelColor(x, y) == QColor(Qt::white) ? '1' : '0';
        const auto [earlier, added] = markedBy.emplace(mask, asset);
        EXPECT_TRUE(added) << asset << " carries the same mark as " << earlier->second;
    }
    EXPECT_GE(markedBy.size(), 4u);
}

TEST(BrandIconResourcesTest, EveryBrandColourBelongsToAnAssetTheViewsUse)
{
    DesktopToolImageSource source(shippedBrandIcons, {});
    const std::optional<std::string> text = source.resourceText(WorkflowIconCache::brandColoursFile);
    ASSERT_TRUE(text);
    const WorkflowIconCache::BrandColours colours = WorkflowIconCache::parseBrandColours(*text);
    ASSERT_FALSE(colours.empty());
    std::set<std::string> keys;
    for (const std::string& asset : roundBadgeAssets())
        keys.insert(WorkflowIconCache::colourKey(asset));
    for (const auto& [slug, colour] : colours)
        EXPECT_TRUE(keys.contains(slug)) << slug;
}

} // namespace
} // namespace skeinwell
