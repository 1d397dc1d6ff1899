#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skeinwell {

// The official documentation and product hosts of the apps and automation
// platforms that guides may cite: the one table of these host names. Every
// rule that names such a host (the source policy below, the module
// catalogue's addresses, the built-in recipe) reads it from here, so a host
// can never be accepted by one rule and refused by another. The selection is
// part of SetupResearch::sourcePolicyRevision: changing a host means a new
// revision.
namespace DocumentationHosts {

inline constexpr std::string_view tally = "tally.so";
inline constexpr std::string_view tallyDevelopers = "developers.tally.so";
inline constexpr std::string_view mailchimp = "mailchimp.com";
inline constexpr std::string_view webflowDevelopers = "developers.webflow.com";
inline constexpr std::string_view webflowHelp = "help.webflow.com";
inline constexpr std::string_view memberstackDocs = "docs.memberstack.com";
inline constexpr std::string_view memberstackDevelopers = "developers.memberstack.com";
inline constexpr std::string_view stripeDocs = "docs.stripe.com";
inline constexpr std::string_view stripe = "stripe.com";
inline constexpr std::string_view openAIPlatform = "platform.openai.com";
inline constexpr std::string_view openAIDevelopers = "developers.openai.com";
inline constexpr std::string_view openAIHelp = "help.openai.com";
inline constexpr std::string_view openAI = "openai.com";
inline constexpr std::string_view elevenLabs = "elevenlabs.io";
inline constexpr std::string_view elevenLabsHelp = "help.elevenlabs.io";
inline constexpr std::string_view adobeHelp = "helpx.adobe.com";
inline constexpr std::string_view adobeDevelopers = "developer.adobe.com";
inline constexpr std::string_view googleDevelopers = "developers.google.com";
inline constexpr std::string_view googleSupport = "support.google.com";
inline constexpr std::string_view microsoftLearn = "learn.microsoft.com";
inline constexpr std::string_view microsoftSupport = "support.microsoft.com";
inline constexpr std::string_view slackDocs = "docs.slack.dev";
inline constexpr std::string_view slackAPI = "api.slack.com";
inline constexpr std::string_view slack = "slack.com";
inline constexpr std::string_view notionDevelopers = "developers.notion.com";
inline constexpr std::string_view notion = "notion.com";
inline constexpr std::string_view airtableSupport = "support.airtable.com";
inline constexpr std::string_view airtable = "airtable.com";
inline constexpr std::string_view hubSpotDevelopers = "developers.hubspot.com";
inline constexpr std::string_view hubSpotKnowledge = "knowledge.hubspot.com";
inline constexpr std::string_view shopifyDevelopers = "shopify.dev";
inline constexpr std::string_view shopifyHelp = "help.shopify.com";
inline constexpr std::string_view salesforceDevelopers = "developer.salesforce.com";
inline constexpr std::string_view salesforceHelp = "help.salesforce.com";
inline constexpr std::string_view dropboxDevelopers = "developers.dropbox.com";
inline constexpr std::string_view dropboxHelp = "help.dropbox.com";
inline constexpr std::string_view dropbox = "dropbox.com";
inline constexpr std::string_view zoomDevelopers = "developers.zoom.us";
inline constexpr std::string_view zoomSupport = "support.zoom.com";
inline constexpr std::string_view atlassianDevelopers = "developer.atlassian.com";
inline constexpr std::string_view atlassianSupport = "support.atlassian.com";
inline constexpr std::string_view appleSupport = "support.apple.com";
inline constexpr std::string_view appleDevelopers = "developer.apple.com";

// Automation platforms.
// Make's app directory: the first path component names a Make app
// ("https://apps.make.com/stripe").
inline constexpr std::string_view makeModulePages = "apps.make.com";
inline constexpr std::string_view makeHelp = "help.make.com";
inline constexpr std::string_view makeDevelopers = "developers.make.com";
// Make's bare web domain: also a spelling of the platform's name, never a
// documentation host by itself.
inline constexpr std::string_view make = "make.com";
inline constexpr std::string_view zapierHelp = "help.zapier.com";
inline constexpr std::string_view zapier = "zapier.com";
inline constexpr std::string_view n8nDocs = "docs.n8n.io";

} // namespace DocumentationHosts

// The official-documentation source policy: which addresses a setup guide
// may cite, and for which app or platform. Pure and stateless; the tables
// are built once and then only read.
namespace SetupResearch {

// Stored in every guide and part of its fingerprint: a change of the policy
// (or of the hosts above) makes guides prepared afterwards distinct.
inline constexpr std::string_view sourcePolicyRevision = "official-docs-2026-10-12-v2";

// The allowed documentation hosts, unique and ascending: the web search's
// allowed-domains filter.
const std::vector<std::string>& domains();

// May this address be cited at all: https, no user or password, and a host
// that is an allowed domain or a sub-domain of one.
bool official(std::string_view url);

// May this address be cited for the automation platform itself (run plans,
// scenario settings).
bool sourceSupportsPlatform(std::string_view platform, std::string_view url);

// May this address be cited for a step done in `app`. Without a platform it
// answers for the app's own documentation and the platforms' app pages; with
// one of the automation platforms only for that platform's app pages and
// built-in apps. Callers that accept either ask twice.
bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform);

// The app names of every built-in catalogue module that has an alias equal
// to `app`, ignoring case: they widen the slugs an app is known by on the
// platforms' app pages.
using CatalogAliases = std::function<std::vector<std::string>(std::string_view app)>;

// As above, reading catalogue aliases from `catalogAliases` in place of the
// built-in module catalogue.
bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform,
                    const CatalogAliases& catalogAliases);

} // namespace SetupResearch

} // namespace skeinwell
