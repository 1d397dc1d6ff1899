#include <algorithm>

#include <gtest/gtest.h>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"

namespace skeinwell {
namespace {

TEST(SourcePolicyTest, AllowedDomainsAreOneSortedListOfBareHosts)
{
    const std::vector<std::string>& domains = SetupResearch::domains();
    EXPECT_EQ(domains.size(), 49u); // 43 distinct app hosts and the six platform hosts
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));
    EXPECT_EQ(std::adjacent_find(domains.begin(), domains.end()), domains.end());
    for (const std::string& host : domains) {
        SCOPED_TRACE(host);
        EXPECT_EQ(host.find_first_of("/:ABCDEFGHIJKLMNOPQRSTUVWXYZ "), std::string::npos);
    }
    for (std::string_view platformHost : {KnownHosts::makeModulePages, KnownHosts::makeHelp,
                                          KnownHosts::makeDevelopers, KnownHosts::zapierHelp,
                                          KnownHosts::zapier, KnownHosts::n8nDocs})
        EXPECT_TRUE(std::binary_search(domains.begin(), domains.end(), std::string(platformHost))) << platformHost;
    EXPECT_EQ(SetupResearch::sourcePolicyRevision, "official-docs-2026-10-12-v2");
}

TEST(SourcePolicyTest, OfficialNeedsHttpsNoCredentialsAndAnAllowedHost)
{
    const std::pair<std::string, bool> cases[] = {
        {"https://docs.stripe.com/api", true},
        {"https://docs.stripe.com", true}, // the path plays no part here
        {"https://DOCS.Stripe.COM:443/api?x=1#y", true},
        {"https://eu.docs.stripe.com/api", true}, // any sub-domain
        {"https://apps.make.com/stripe", true},
        {"http://docs.stripe.com/api", false},
        {"HTTPS://docs.stripe.com/api", false},
        {"docs.stripe.com/api", false},
        {"//docs.stripe.com/api", false},
        {"https://user@docs.stripe.com/api", false},
        {"https://user:secret@docs.stripe.com/api", false},
        {"https:///api", false},
        {"https://notstripe.com/api", false}, // look-alike without a dot
        {"https://stripe.com.example.net/api", false},
        {"https://make.com/en/help", false}, // Make's bare domain documents nothing by itself
        {"https://docs.stripe.com/a b", false}, // does not parse
        {"https://docs.stripe.com:44x/api", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(SetupResearch::official(url), expected);
    }
}

TEST(SourcePolicyTest, PlatformSourcesAreThePlatformsOwnHelpPages)
{
    struct Case {
        std::string platform;
        std::string url;
        bool expected;
    };
    const Case cases[] = {
        {"Make", "https://help.make.com/webhooks", true},
        {"make.com", "https://developers.make.com/api-documentation", true},
        {"Make", "https://help.make.com/", false},
        {"Make", "https://help.make.com", false},
        {"Make", "https://apps.make.com/stripe", false},
        {"Make", "https://eu.help.make.com/webhooks", false}, // exact host only
        {"Make", "https://help.zapier.com/hc/en-us", false},
        {"Zapier", "https://help.zapier.com/hc/en-us", true},
        {"Zapier", "https://zapier.com/help/create/basics", true},
        {"Zapier", "https://zapier.com/apps/stripe/integrations", false},
        {"n8n", "https://docs.n8n.io/workflows/", true},
        {"n8n", "https://help.make.com/webhooks", false},
        // Any other name is an app acting as the platform.
        {"Google Sheets", "https://developers.google.com/sheets/api", true},
        {"Google Sheets", "https://developers.google.com/drive/api", false},
        {"our Stripe account", "https://docs.stripe.com/api", true},
        {"Acme", "https://docs.stripe.com/api", false},
        {"Stripe", "http://docs.stripe.com/api", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform + " " + c.url);
        EXPECT_EQ(SetupResearch::sourceSupportsPlatform(c.platform, c.url), c.expected);
    }
}

TEST(SourcePolicyTest, AppSourcesFollowOwnDocumentationThenPlatformAppPages)
{
    struct Case {
        std::string app;
        std::string url;
        std::optional<std::string> platform;
        bool expected;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        // Own documentation, with path terms on hosts a vendor shares.
        {"Stripe", "https://docs.stripe.com/api", none, true},
        {"stripe", "https://stripe.com/docs/billing", none, true},
        {"Stripe", "https://docs.stripe.com/", none, false},
        {"Stripe", "https://docs.stripe.com", none, false},
        {"Stripe", "https://mailchimp.com/help/", none, false},
        {"Google Sheets", "https://developers.google.com/sheetsapi", none, false},
        {"Google Sheets", "https://developers.google.com/sheets-api/guides", none, true},
        {"Google Sheets", "https://developers.google.com/v4/spreadsheets", none, true},
        {"Google Sheets", "https://developers.google.com/drive/api", none, false},
        {"Gmail", "https://support.google.com/mail/answer/7190", none, true},
        {"Outlook", "https://learn.microsoft.com/graph/api/message-send", none, true},
        {"Excel", "https://learn.microsoft.com/graph/teams-concept-overview", none, false},
        {"Jira", "https://support.atlassian.com/jira-software-cloud/docs/", none, true},
        {"Trello", "https://support.atlassian.com/jira-software-cloud/docs/", none, false},
        {"Shortcuts", "https://support.apple.com/guide/shortcuts/welcome/mac", none, true},
        // An automation platform named: only its pages count.
        {"Stripe", "https://docs.stripe.com/api", "Make", false},
        {"Stripe", "https://apps.make.com/stripe", "Make", true},
        {"Stripe", "https://apps.make.com/stripe-modules", "make.com", true},
        {"Stripe", "https://apps.make.com/stripes", "Make", false},
        {"Stripe", "https://apps.make.com/stripe", "Zapier", false},
        {"Stripe", "https://apps.make.com/stripe", none, true},
        {"Stripe", "https://apps.make.com/", none, false},
        {"ChatGPT", "https://apps.make.com/openai-gpt-3", none, true},
        {"ChatGPT", "https://apps.make.com/chatgpt-openai", none, true},
        {"Acme CRM", "https://apps.make.com/acme-crm", none, true},
        {"Acme CRM", "https://zapier.com/apps/acme-crm/integrations", none, true},
        {"Acme CRM", "https://zapier.com/apps/acme-crm/integrations", "Make", false},
        {"Acme CRM", "https://zapier.com/apps", none, false},
        {"Google Sheets", "https://docs.n8n.io/integrations/builtin/app-nodes/n8n-nodes-base.googlesheets/", none, true},
        {"Google Sheets", "https://docs.n8n.io/integrations/builtin/app-nodes/n8n-nodes-base.googlesheets/", "n8n", true},
        {"Google Sheets", "https://docs.n8n.io/integrations/builtin/app-nodes/n8n-nodes-base.googlesheets/", "Make", false},
        {"HTTP Request", "https://docs.n8n.io/integrations/builtin/core-nodes/n8n-nodes-base.httprequest/", "n8n", true},
        // The platforms' built-in apps, on the platform's own pages.
        {"Webhooks", "https://help.make.com/webhooks", "Make", true},
        {"Stripe", "https://help.make.com/webhooks", "Make", false},
        {"Webhooks", "https://help.make.com/scenario-settings", "Make", false},
        {"Make", "https://help.make.com/scenario-settings", "make", true},
        {"Webhooks", "https://help.make.com/webhooks", none, false},
        {"Webhooks by Zapier", "https://zapier.com/help/create/code-webhooks/webhooks-by-zapier", "Zapier", true},
        {"Webhooks by Zapier", "https://help.make.com/webhooks-by-zapier", "Zapier", false},
        // Never without an official address.
        {"Stripe", "http://docs.stripe.com/api", none, false},
        {"Stripe", "https://docs.stripe.com.example.net/api", none, false},
        {"Stripe", "https://user@docs.stripe.com/api", none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app + " " + c.url + " " + c.platform.value_or("-"));
        const std::optional<std::string_view> platform = c.platform ? std::optional<std::string_view>(*c.platform) : std::nullopt;
        EXPECT_EQ(SetupResearch::sourceSupports(c.app, c.url, platform), c.expected);
    }
}

TEST(SourcePolicyTest, CatalogueAliasesWidenTheSlugsOfAnApp)
{
    std::vector<std::string> askedFor;
    const SetupResearch::CatalogAliases catalogue = [&askedFor](std::string_view app) {
        askedFor.emplace_back(app);
        return app == "GPT" ? std::vector<std::string>{"GPT", "OpenAI (ChatGPT, Whisper, DALL-E)"} : std::vector<std::string>{};
    };
    const std::string page = "https://apps.make.com/openai-chatgpt-whisper-dall-e";
    EXPECT_TRUE(SetupResearch::sourceSupports("GPT", page, std::nullopt, catalogue));
    EXPECT_FALSE(SetupResearch::sourceSupports("GPT", page, std::nullopt, SetupResearch::CatalogAliases()));
    EXPECT_FALSE(SetupResearch::sourceSupports("Whisper", page, std::nullopt, catalogue));
    EXPECT_EQ(askedFor, (std::vector<std::string>{"GPT", "Whisper"}));
}

// Every name the built-in catalogue knows a module by, not just its display
// name, must let a guide cite that module's own page on the platform.
TEST(SourcePolicyTest, EveryBuiltInCatalogueAliasIsAcceptedForItsModulePage)
{
    std::size_t otherNames = 0;
    ASSERT_FALSE(ModuleCatalog::modules().empty());
    for (const ModuleCatalog::Module& module : ModuleCatalog::modules()) {
        ASSERT_TRUE(module.sourceURL.starts_with("https://" + std::string(KnownHosts::makeModulePages) + "/")) << module.id;
        for (const std::string& alias : module.aliases) {
            SCOPED_TRACE(module.id + " " + alias + " " + module.sourceURL);
            otherNames += alias != module.app;
            EXPECT_TRUE(SetupResearch::sourceSupports(alias, module.sourceURL, std::nullopt));
            EXPECT_TRUE(SetupResearch::sourceSupports(alias, module.sourceURL, "Make"));
            EXPECT_FALSE(SetupResearch::sourceSupports(alias, module.sourceURL, "Zapier"));
        }
    }
    EXPECT_GT(otherNames, 0u); // "Sheets", "Webflow CMS": not only display names
}

} // namespace
} // namespace skeinwell
