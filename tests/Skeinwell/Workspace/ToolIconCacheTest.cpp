#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "Skeinwell/Workspace/BrandIconCache.hpp"
#include "Skeinwell/Workspace/ToolImageSource.hpp"
#include "Skeinwell/Workspace/WorkflowIconCache.hpp"

namespace skeinwell {
namespace {

// Where a fake image came from, as its one pixel's colour.
const QColor fromFolder(255, 0, 0);
const QColor fromApplicationID(0, 255, 0);
const QColor fromApplicationName(0, 0, 255);

std::optional<ToolImage> onePixelImage(const QColor& colour)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return ToolImage(image);
}

// Sources that hold only what a test puts in, and count every load.
class CountingToolImageSource final : public ToolImageSource {
public:
    bool folder = true;
    std::set<std::string, std::less<>> assets;
    std::set<std::string, std::less<>> applicationIDs;
    std::set<std::string, std::less<>> applicationNames;
    std::optional<std::string> brandColoursText;
    int loads = 0;

    bool hasResourceFolder() const override { return folder; }
    std::optional<ToolImage> resourceImage(std::string_view asset) override
    {
        ++loads;
        return assets.contains(asset) ? onePixelImage(fromFolder) : std::nullopt;
    }
    std::optional<std::string> resourceText(std::string_view path) override
    {
        return folder && path == WorkflowIconCache::brandColoursFile ? brandColoursText : std::nullopt;
    }
    std::optional<ToolImage> applicationIcon(std::string_view id) override
    {
        ++loads;
        return applicationIDs.contains(id) ? onePixelImage(fromApplicationID) : std::nullopt;
    }
    std::optional<ToolImage> applicationIconNamed(std::string_view name) override
    {
        ++loads;
        return applicationNames.contains(name) ? onePixelImage(fromApplicationName) : std::nullopt;
    }
};

// The source of a drawn image, or none.
std::optional<QColor> imageOrigin(const std::optional<ToolImage>& image)
{
    if (!image)
        return std::nullopt;
    return image->draw(QSize(1, 1)).pixelColor(0, 0);
}

std::string rgbText(const QColor& colour)
{
    return std::to_string(colour.red()) + "," + std::to_string(colour.green()) + "," + std::to_string(colour.blue());
}

const QColor darkForeground = QColor::fromRgbF(0.08F, 0.08F, 0.08F);
const QColor white(255, 255, 255);

TEST(WorkflowIconStyleTest, StylesOfTheNamedTools)
{
    const struct {
        std::string name;
        std::optional<std::string> brandColours;
        std::string symbol;
        bool isTemplate;
        QColor background;
        QColor foreground;
    } cases[] = {
        {"you", {}, "person", false, QColor(66, 133, 244), white},
        {"You", {}, "person", false, QColor(66, 133, 244), white},
        {"Tally", {}, "app.fill", false, white, darkForeground},
        {"OpenAI", {}, "app.fill", true, QColor(65, 41, 145), white},
        // A brand colour of the table wins over the fixed one.
        {"OpenAI", R"([{"slug": "openai", "hex": "f0f0f0"}])", "app.fill", true, QColor(240, 240, 240), darkForeground},
        // The round badge uses the template drawing, coloured by its slug.
        {"Stripe", R"([{"slug": "stripe", "hex": "635bff"}])", "app.fill", true, QColor(99, 91, 255), white},
        {"Stripe", {}, "app.fill", true, QColor(53, 57, 66), white},
        {"Local files", {}, "folder.fill", false, QColor(66, 133, 244), white},
        {"Webhook", {}, "network", false, QColor(121, 81, 176), white},
        {"Quarterly ledger", {}, "app.fill", false, QColor(53, 57, 66), white},
    };
    for (const auto& row : cases) {
        CountingToolImageSource source;
        source.brandColoursText = row.brandColours;
        WorkflowIconCache cache(source);
        const WorkflowIconCache::Style style = cache.style(row.name);
        const std::string label = row.name + (row.brandColours ? " with its colour" : "");
        EXPECT_EQ(style.symbol, row.symbol) << label;
        EXPECT_EQ(style.isTemplate, row.isTemplate) << label;
        EXPECT_EQ(rgbText(style.background), rgbText(row.background)) << label;
        EXPECT_EQ(style.background.alpha(), 255) << label;
        EXPECT_EQ(rgbText(style.foreground), rgbText(row.foreground)) << label;
        EXPECT_FALSE(style.image) << label;
    }
}

TEST(WorkflowIconStyleTest, EverySpellingOfANameSharesTheStyleOfItsNormalisedForm)
{
    CountingToolImageSource source;
    WorkflowIconCache cache(source);
    // Asked first with spaces around, "You" still gets the person on blue.
    const WorkflowIconCache::Style first = cache.style(" you \n");
    const int loadsAfterFirst = source.loads;
    const WorkflowIconCache::Style second = cache.style("YOU");
    EXPECT_EQ(first.symbol, "person");
    EXPECT_EQ(rgbText(first.background), "66,133,244");
    EXPECT_EQ(second.symbol, "person");
    EXPECT_EQ(source.loads, loadsAfterFirst);
    EXPECT_EQ(cache.size(), 1U);
}

TEST(WorkflowIconStyleTest, ColourKeysAndFixedAssetColours)
{
    const WorkflowIconCache::BrandColours brands = {{"acme-crm", 0x102030}, {"wide", 0xFFA0B0C0}};
    const struct {
        std::optional<std::string> asset;
        std::string symbol;
        std::string name;
        std::string colour;
    } cases[] = {
        {"site-memberstack.png", "app.fill", "Memberstack", "41,98,255"},
        // Every "site-" goes, not only a leading one; the last extension only.
        {"Library/site-acme-site-crm.svg", "app.fill", "Acme", "16,32,48"},
        {"brands/site-acme-crm.tar.png", "app.fill", "Acme", "53,57,66"},
        {"brands/site-acme-crm.png", "app.fill", "Acme", "16,32,48"},
        {"acme-site-crm.png", "app.fill", "Acme", "16,32,48"},
        // Only the low 24 bits are a colour.
        {"wide.svg", "app.fill", "Wide", "160,176,192"},
        {"Library/openai.svg", "app.fill", "ChatGPT", "65,41,145"},
        {"unknown.png", "folder.fill", "Downloads", "66,133,244"},
        {"unknown.png", "network", "HTTP", "121,81,176"},
        {std::nullopt, "app.fill", "YOU", "66,133,244"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(rgbText(WorkflowIconCache::colour(row.asset, row.symbol, row.name, brands)), row.colour)
            << row.asset.value_or("no asset");
    EXPECT_EQ(WorkflowIconCache::colourKey("Library/site-acme-site-crm.svg"), "acme-crm");
    EXPECT_EQ(WorkflowIconCache::colourKey("a.b.png"), "a.b");
}

TEST(WorkflowIconStyleTest, ContrastTurnsDarkOnlyAboveTheThreshold)
{
    // 0.62 luminance is a grey of about 158; white text stays up to it.
    EXPECT_EQ(rgbText(WorkflowIconCache::contrastColour(QColor(158, 158, 158))), "255,255,255");
    EXPECT_EQ(rgbText(WorkflowIconCache::contrastColour(QColor(159, 159, 159))), rgbText(darkForeground));
    EXPECT_EQ(rgbText(WorkflowIconCache::contrastColour(QColor(255, 224, 27))), rgbText(darkForeground));
}

TEST(WorkflowIconStyleTest, BrandColourTable)
{
    const struct {
        std::string text;
        WorkflowIconCache::BrandColours colours;
    } cases[] = {
        {R"([{"slug": "a", "hex": "ff0000", "title": "A"}, {"slug": "b", "hex": "ff"}])", {{"a", 0xFF0000}, {"b", 0xFF}}},
        {R"([{"slug": "a", "hex": "#ff0000"}, {"slug": "b", "hex": "FFFFFFFF"}])", {{"b", 0xFFFFFFFF}}},
        {R"([{"slug": "a", "hex": ""}, {"slug": "b", "hex": "0xff"}, {"slug": "c", "hex": " ff"}])", {}},
        {R"([{"slug": "a", "hex": "100000000"}, {"slug": "b", "hex": "+ff"}, {"slug": "c", "hex": "-1"}])", {}},
        {R"([{"slug": "a", "hex": "ff0000"}, {"slug": "a", "hex": "00ff00"}])", {{"a", 0x00FF00}}},
        // A later bad entry keeps the earlier good one of the same slug.
        {R"([{"slug": "a", "hex": "ff0000"}, {"slug": "a", "hex": "#00ff00"}])", {{"a", 0xFF0000}}},
        {R"([{"slug": "a", "hex": "ff0000"}, {"slug": "b"}])", {}},
        {R"([{"slug": "a", "hex": "ff0000"}, {"hex": "00ff00"}])", {}},
        {R"([{"slug": "a", "hex": 255}])", {}},
        {R"({"slug": "a", "hex": "ff0000"})", {}},
        {R"([{"slug": "a", "hex": "ff0000"}, "b"])", {}},
        {"[", {}},
        {"", {}},
    };
    for (const auto& row : cases) {
        const WorkflowIconCache::BrandColours parsed = WorkflowIconCache::parseBrandColours(row.text);
        EXPECT_EQ(parsed, row.colours) << row.text;
    }
}

TEST(ToolIconLookupTest, ACachedLookupLoadsNothingAgain)
{
    CountingToolImageSource source;
    source.assets = {"stripe.png", "Library/stripe.svg"};
    BrandIconCache square(source);
    WorkflowIconCache round(source);

    EXPECT_EQ(imageOrigin(square.image("Stripe", ToolVisual::resolve("Stripe"))), fromFolder);
    EXPECT_EQ(imageOrigin(round.style("Stripe").image), fromFolder);
    const int loads = source.loads;
    EXPECT_EQ(imageOrigin(square.image("Stripe", ToolVisual::resolve("Stripe"))), fromFolder);
    EXPECT_EQ(imageOrigin(round.style("stripe ").image), fromFolder);
    // A miss is kept like a hit.
    EXPECT_FALSE(square.image("Nothing", ToolVisual::resolve("Nothing")));
    const int afterMiss = source.loads;
    EXPECT_FALSE(square.image("Nothing", ToolVisual::resolve("Nothing")));
    EXPECT_EQ(source.loads, afterMiss);
    EXPECT_EQ(afterMiss, loads + 1);
    // The square key is the exact name: another spelling is another lookup.
    EXPECT_EQ(BrandIconCache::key("stripe", ToolVisual::resolve("stripe")), "stripe|stripe.png|");
    EXPECT_EQ(BrandIconCache::key("Chrome", ToolVisual::resolve("Chrome")), "Chrome||com.google.Chrome");
}

TEST(ToolIconLookupTest, AFullCacheIsEmptiedBeforeTheNextEntry)
{
    CountingToolImageSource source;
    BrandIconCache square(source);
    WorkflowIconCache round(source);
    for (std::size_t i = 0; i < BrandIconCache::capacity; ++i) {
        const std::string name = "Tool " + std::to_string(i);
        square.image(name, ToolVisual::resolve(name));
        round.style(name);
    }
    EXPECT_EQ(square.size(), 256U);
    EXPECT_EQ(round.size(), 256U);
    square.image("Tool 0", ToolVisual::resolve("Tool 0"));
    round.style("TOOL 0");
    EXPECT_EQ(square.size(), 256U);
    EXPECT_EQ(round.size(), 256U);

    square.image("One more", ToolVisual::resolve("One more"));
    round.style("One more");
    EXPECT_EQ(square.size(), 1U);
    EXPECT_EQ(round.size(), 1U);
    const int loads = source.loads;
    square.image("One more", ToolVisual::resolve("One more"));
    round.style("one more");
    EXPECT_EQ(source.loads, loads);
}

TEST(ToolIconLookupTest, AFailedAssetEndsTheSquareLookupButNotTheRoundOne)
{
    CountingToolImageSource source;
    source.applicationNames = {"stripe", "Stripe", "quarterly ledger"};
    source.applicationIDs = {"com.google.Chrome"};
    BrandIconCache square(source);
    WorkflowIconCache round(source);

    EXPECT_FALSE(square.image("Stripe", ToolVisual::resolve("Stripe")));
    EXPECT_EQ(imageOrigin(round.style("Stripe").image), fromApplicationName);
    EXPECT_EQ(imageOrigin(square.image("Chrome", ToolVisual::resolve("Chrome"))), fromApplicationID);
    EXPECT_EQ(imageOrigin(round.style("Chrome").image), fromApplicationID);
    EXPECT_EQ(imageOrigin(round.style("Quarterly Ledger").image), fromApplicationName);
    // An application icon is drawn in its own colours.
    EXPECT_FALSE(round.style("Quarterly Ledger").isTemplate);
}

TEST(ToolIconLookupTest, WithoutAResourceFolderOnlyApplicationsAndSymbolsRemain)
{
    CountingToolImageSource source;
    source.folder = false;
    source.assets = {"stripe.png", "Library/stripe.svg", "tally.png"};
    source.brandColoursText = R"([{"slug": "stripe", "hex": "635bff"}])";
    source.applicationNames = {"Stripe", "stripe"};
    BrandIconCache square(source);
    WorkflowIconCache round(source);

    EXPECT_EQ(imageOrigin(square.image("Stripe", ToolVisual::resolve("Stripe"))), fromApplicationName);
    EXPECT_FALSE(square.image("Tally", ToolVisual::resolve("Tally")));
    const WorkflowIconCache::Style stripe = round.style("Stripe");
    EXPECT_EQ(imageOrigin(stripe.image), fromApplicationName);
    // No colour table either; the template flag still follows the asset.
    EXPECT_EQ(rgbText(stripe.background), "53,57,66");
    EXPECT_TRUE(stripe.isTemplate);
    EXPECT_EQ(rgbText(round.style("Tally").background), "255,255,255");
}

} // namespace
} // namespace skeinwell
