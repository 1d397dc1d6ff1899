#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

ToolVisual assetVisual(std::string asset) { return {.asset = std::move(asset), .bundleID = std::nullopt}; }
ToolVisual appVisual(std::string bundle, std::string symbol)
{
    return {.asset = std::nullopt, .bundleID = std::move(bundle), .symbol = std::move(symbol)};
}
ToolVisual symbolVisual(std::string symbol)
{
    return {.asset = std::nullopt, .bundleID = std::nullopt, .symbol = std::move(symbol)};
}

void writeCatalogFile(const std::filesystem::path& folder, const std::string& text)
{
    std::ofstream(folder / BrandCatalog::fileName, std::ios::binary) << text;
}

BrandCatalog smallCatalog()
{
    return BrandCatalog({{"gmail", "gmail.svg"}, {"acmecrmeu", "Library/acme.svg"}, {"notion", "Library/notion.svg"},
        {"googlechrome", "chrome-from-catalog.svg"}, {"tally", "catalog-tally.svg"}});
}

TEST(ToolVisualTest, ResolvesByRulesFirstThenByCatalogue)
{
    struct Case {
        const char* name;
        ToolVisual expected;
    };
    const std::vector<Case> cases = {
        {"  ChatGPT \n", assetVisual("Library/openai.svg")},
        {"OpenAI (ChatGPT)", assetVisual("Library/openai.svg")},
        {"tally.so", assetVisual("tally.png")},
        {"Tally in Webflow", assetVisual("tally.png")},
        {"Webflow CMS", assetVisual("webflow.png")},
        {"stripe.com", assetVisual("stripe.png")},
        {"Google Spreadsheets", assetVisual("google-sheets.svg")},
        {"Mailchimp", assetVisual("mailchimp.png")},
        {"make.com", assetVisual("make.ico")},
        {"Integromat", assetVisual("make.ico")},
        {"Google Chrome / Gmail", appVisual("com.google.Chrome", "globe")},
        {"Safari", appVisual("com.apple.Safari", "globe")},
        {"Finder", appVisual("com.apple.finder", "folder.fill")},
        {"macOS Shortcuts", appVisual("com.apple.shortcuts", "square.stack.3d.up.fill")},
        {"Apple Notes", appVisual("com.apple.Notes", "note.text")},
        {"Calendar", appVisual("com.apple.iCal", "calendar")},
        {"Apple Mail", appVisual("com.apple.mail", "envelope.fill")},
        {"Invoices folder", symbolVisual("folder.fill")},
        {"Downloads", symbolVisual("folder.fill")},
        {"Local automation", symbolVisual("gearshape.2.fill")},
        {"Webhook", symbolVisual("network")},
        // The catalogue, by the whole name and then by what precedes a separator.
        {"Gmail", assetVisual("gmail.svg")},
        {"Acme CRM (EU)", assetVisual("Library/acme.svg")},
        {"Gmail in Chrome", assetVisual("gmail.svg")},
        {"Gmail (work account)", assetVisual("gmail.svg")},
        {"Notion \xE2\x86\x92 database", assetVisual("Library/notion.svg")},
        {"Notion \xE2\x80\x94 wiki", assetVisual("Library/notion.svg")},
        {"Notion - wiki", assetVisual("Library/notion.svg")},
        {"Unknown tool", symbolVisual("app.fill")},
        {"Unknown tool (Gmail)", symbolVisual("app.fill")},
        {"()  ", symbolVisual("app.fill")},
        {"", symbolVisual("app.fill")},
    };
    const BrandCatalog catalog = smallCatalog();
    for (const Case& c : cases)
        EXPECT_EQ(ToolVisual::resolve(c.name, catalog), c.expected) << c.name;
}

TEST(ToolVisualTest, RulesWorkWithoutCatalogue)
{
    const BrandCatalog empty;
    EXPECT_EQ(ToolVisual::resolve("Stripe Payments", empty), assetVisual("stripe.png"));
    EXPECT_EQ(ToolVisual::resolve("Chrome", empty), appVisual("com.google.Chrome", "globe"));
    EXPECT_EQ(ToolVisual::resolve("Gmail", empty), symbolVisual("app.fill"));
}

TEST(ToolVisualTest, NormalisedNamesKeepLettersAndNumbersInLowerCase)
{
    EXPECT_EQ(ToolVisual::normalized("Google Sheets"), "googlesheets");
    EXPECT_EQ(ToolVisual::normalized("Acme CRM (EU)"), "acmecrmeu");
    EXPECT_EQ(ToolVisual::normalized("n8n.io"), "n8nio");
    EXPECT_EQ(ToolVisual::normalized("Zo\xC3\xAB's CAF\xC3\x89"), "zo\xC3\xAB" "scaf\xC3\xA9");
    EXPECT_EQ(ToolVisual::normalized(" - / "), "");
}

TEST(ToolVisualTest, CatalogueLoadsOnlyAnObjectOfTexts)
{
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no catalogue file
        std::map<std::string, std::optional<std::string>> lookups;
    };
    const std::vector<Case> cases = {
        {"object of texts", R"({"gmail":"gmail.svg","notion":"Library/notion.svg"})",
            {{"gmail", "gmail.svg"}, {"notion", "Library/notion.svg"}}},
        {"missing file", std::nullopt, {{"gmail", std::nullopt}}},
        {"not JSON", "{\"gmail\": ", {{"gmail", std::nullopt}}},
        {"not an object", R"(["gmail.svg"])", {{"gmail", std::nullopt}}},
        {"a value that is not text", R"({"gmail":"gmail.svg","slack":3})", {{"gmail", std::nullopt}}},
        {"paths leaving the folder are left out",
            R"({"gmail":"gmail.svg","up":"../secret.png","abs":"/etc/passwd","deep":"Library/../../x.png"})",
            {{"gmail", "gmail.svg"}, {"up", std::nullopt}, {"abs", std::nullopt}, {"deep", std::nullopt}}},
    };
    for (const Case& c : cases) {
        const fixtures::TemporaryFolder folder;
        if (c.file)
            writeCatalogFile(folder.path(), *c.file);
        const BrandCatalog catalog = BrandCatalog::load(folder.path());
        for (const auto& [key, asset] : c.lookups) {
            const std::optional<std::string_view> found = catalog.asset(key);
            EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, asset) << c.name << " " << key;
        }
    }
    EXPECT_TRUE(BrandCatalog::load("/nonexistent/brand-icons").empty());

    const fixtures::TemporaryFolder big;
    writeCatalogFile(big.path(), "{\"a\":\"" + std::string(BrandCatalog::maximumBytes, 'a') + "\"}");
    EXPECT_TRUE(BrandCatalog::load(big.path()).empty());
}

TEST(ToolVisualTest, ShippedCatalogueNamesShippedImages)
{
    const std::filesystem::path folder = SKEINWELL_BRAND_ICONS_DIR;
    const BrandCatalog catalog = BrandCatalog::load(folder);
    ASSERT_FALSE(catalog.empty());

    const std::string text = [&] {
        std::ifstream in(folder / BrandCatalog::fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const nlohmann::json document = JsonReader::parse(text);
    for (const auto& [key, value] : document.items()) {
        EXPECT_EQ(ToolVisual::normalized(key), key);
        const std::string asset = value.get<std::string>();
        EXPECT_FALSE(asset.starts_with("/")) << asset;
        EXPECT_EQ(asset.find(".."), std::string::npos) << asset;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / asset)) << asset;
    }
    for (const char* tool : {"gmail", "elevenlabs", "googledrive", "microsoftexcel", "microsoftoutlook"})
        EXPECT_TRUE(catalog.asset(tool)) << tool;
    EXPECT_EQ(catalog.asset("memberstack"), std::optional<std::string_view>("site-memberstack.png"));
    for (const char* image : {"Library/openai.svg", "tally.png", "webflow.png", "stripe.png", "google-sheets.svg",
             "mailchimp.png", "make.ico"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / image)) << image;
}

} // namespace
} // namespace skeinwell
