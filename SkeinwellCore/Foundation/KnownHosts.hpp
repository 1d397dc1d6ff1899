#pragma once

#include <string_view>

// The one table of the public host names the rules name, in lower case. The
// evidence rules match the app hosts as literals against lower-cased,
// precomposed screen text; the source policy, the module catalogue's
// addresses and the built-in recipe read the documentation hosts. Every host
// is written here once, so a product is named by the same host everywhere and
// an address can never be accepted by one rule and refused by another.
namespace skeinwell::KnownHosts {

// Apps recognised on screen.
inline constexpr std::string_view chatGPT = "chatgpt.com";
inline constexpr std::string_view claude = "claude.ai";
inline constexpr std::string_view gmail = "mail.google.com";

// The official documentation and product hosts of the apps that guides may
// cite. The selection is part of SetupResearch::sourcePolicyRevision:
// changing a host here means a new revision.
inline constexpr std::string_view tally = "tally.so";
inline constexpr std::string_view tallyDevelopers = "developers.tally.so";
inline constexpr std::string_view mailchimp = "mailchimp.com";
inline constexpr std::string_view webflowDevelopers = "developers.webflow.com";
inline constexpr std::string_view webflowHelp = "help.webflow.com";
inline constexpr std::string_view memberstackDocs = "docs.memberstack.com";
inline constexpr std::string_view memberstackDevelopers = "developers.memberstack.com";
inline constexpr std::string_view stripeDocs = "docs.stripe.com";
inline constexpr std::string_view stripe = "stripe.com";
inline constexpr std::string_view openAIDeveloperPlatform = "platform.openai.com";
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
// Make's public website (integration overviews): shown as a reference,
// never accepted as a guide's documentation source.
inline constexpr std::string_view makeWebsite = "www.make.com";
inline constexpr std::string_view zapierHelp = "help.zapier.com";
inline constexpr std::string_view zapier = "zapier.com";
inline constexpr std::string_view n8nDocs = "docs.n8n.io";

// Services the application itself calls.
// The Responses API of OpenAI's developer platform.
inline constexpr std::string_view openAIAPI = "api.openai.com";

} // namespace skeinwell::KnownHosts
