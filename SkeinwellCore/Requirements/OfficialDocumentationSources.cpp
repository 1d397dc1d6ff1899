#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"

#include <algorithm>
#include <set>
#include <span>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"

namespace skeinwell::SetupResearch {

namespace {

namespace Hosts = KnownHosts;

// One app's official documentation. `pathTerms` narrow hosts that a vendor
// shares between several of its apps: one of them must occur in the path.
struct Provider {
    std::vector<std::string_view> aliases;
    std::vector<std::string_view> domains;
    std::vector<std::string_view> pathTerms;
};

const std::vector<Provider>& providers()
{
    static const std::vector<Provider> table = {
        {{"Tally"}, {Hosts::tally, Hosts::tallyDevelopers}, {}},
        {{"Mailchimp"}, {Hosts::mailchimp}, {}},
        {{"Webflow", "Webflow CMS"}, {Hosts::webflowDevelopers, Hosts::webflowHelp}, {}},
        {{"Memberstack"}, {Hosts::memberstackDocs, Hosts::memberstackDevelopers}, {}},
        {{"Stripe"}, {Hosts::stripeDocs, Hosts::stripe}, {}},
        {{"OpenAI", "ChatGPT", "ChatGPT (OpenAI)"},
         {Hosts::openAIDeveloperPlatform, Hosts::openAIDevelopers, Hosts::openAIHelp, Hosts::openAI},
         {}},
        {{"ElevenLabs"}, {Hosts::elevenLabs, Hosts::elevenLabsHelp}, {}},
        {{"Adobe Premiere Pro", "Adobe Premiere", "Premiere Pro", "Premiere"},
         {Hosts::adobeHelp, Hosts::adobeDevelopers},
         {"premiere", "premiere-pro"}},
        {{"Adobe Photoshop", "Photoshop"}, {Hosts::adobeHelp, Hosts::adobeDevelopers}, {"photoshop"}},
        {{"Adobe After Effects", "After Effects"},
         {Hosts::adobeHelp, Hosts::adobeDevelopers},
         {"after-effects", "aftereffects"}},
        {{"Google Sheets", "Sheets"}, {Hosts::googleDevelopers, Hosts::googleSupport}, {"sheets", "spreadsheets"}},
        {{"Google Drive", "Drive"}, {Hosts::googleDevelopers, Hosts::googleSupport}, {"drive"}},
        {{"Gmail", "Google Mail"}, {Hosts::googleDevelopers, Hosts::googleSupport}, {"gmail", "mail"}},
        {{"Google Docs"}, {Hosts::googleDevelopers, Hosts::googleSupport}, {"docs"}},
        {{"Google Calendar"}, {Hosts::googleDevelopers, Hosts::googleSupport}, {"calendar"}},
        {{"Microsoft Excel", "Excel", "Microsoft 365 Excel"},
         {Hosts::microsoftLearn, Hosts::microsoftSupport},
         {"excel", "workbook"}},
        {{"Microsoft Outlook", "Outlook", "Microsoft 365 Email"},
         {Hosts::microsoftLearn, Hosts::microsoftSupport},
         {"outlook", "message", "mail"}},
        {{"Microsoft Teams", "Teams"}, {Hosts::microsoftLearn, Hosts::microsoftSupport}, {"teams"}},
        {{"OneDrive", "SharePoint"},
         {Hosts::microsoftLearn, Hosts::microsoftSupport},
         {"onedrive", "sharepoint", "driveitem"}},
        {{"Slack"}, {Hosts::slackDocs, Hosts::slackAPI, Hosts::slack}, {}},
        {{"Notion"}, {Hosts::notionDevelopers, Hosts::notion}, {}},
        {{"Airtable"}, {Hosts::airtableSupport, Hosts::airtable}, {}},
        {{"HubSpot"}, {Hosts::hubSpotDevelopers, Hosts::hubSpotKnowledge}, {}},
        {{"Shopify"}, {Hosts::shopifyDevelopers, Hosts::shopifyHelp}, {}},
        {{"Salesforce"}, {Hosts::salesforceDevelopers, Hosts::salesforceHelp}, {}},
        {{"Dropbox"}, {Hosts::dropboxDevelopers, Hosts::dropboxHelp, Hosts::dropbox}, {}},
        {{"Zoom"}, {Hosts::zoomDevelopers, Hosts::zoomSupport}, {}},
        {{"Jira"}, {Hosts::atlassianDevelopers, Hosts::atlassianSupport}, {"jira"}},
        {{"Trello"}, {Hosts::atlassianDevelopers, Hosts::atlassianSupport}, {"trello"}},
        {{"Apple Shortcuts", "Shortcuts", "Apple Automator", "Automator", "Finder", "Apple"},
         {Hosts::appleSupport, Hosts::appleDevelopers},
         {}},
    };
    return table;
}

constexpr std::string_view platformDomains[] = {
    Hosts::makeModulePages, Hosts::makeHelp, Hosts::makeDevelopers, Hosts::zapierHelp, Hosts::zapier, Hosts::n8nDocs,
};

constexpr std::string_view makeBuiltInApps[] = {"make", "tools", "http", "webhooks", "json", "flow control"};
constexpr std::string_view zapierBuiltInApps[] = {
    "zapier", "webhooks by zapier", "formatter by zapier", "filter by zapier", "delay by zapier",
};
constexpr std::string_view n8nBuiltInApps[] = {"n8n", "http request", "webhook", "code", "edit fields", "if", "switch"};

bool isMake(std::string_view platform) { return platform == "make" || platform == Hosts::make; }

// The built-in app names of one of the four automation platform names
// (lower-cased), or nothing for any other name.
std::optional<std::span<const std::string_view>> builtInApps(std::string_view platform)
{
    if (isMake(platform))
        return makeBuiltInApps;
    if (platform == "zapier")
        return zapierBuiltInApps;
    if (platform == "n8n")
        return n8nBuiltInApps;
    return std::nullopt;
}

bool isAutomationPlatform(std::string_view platform) { return builtInApps(platform).has_value(); }

template <class List>
bool listHas(const List& list, std::string_view value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The host itself or any sub-domain of it; a look-alike that merely ends in
// the same letters ("notstripe.com") is not.
bool hostWithin(std::string_view host, std::string_view domain)
{
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// Path terms are plain ASCII words: a letter a-z may not touch either end,
// while digits, hyphens and slashes may ("sheets-api", "v4/spreadsheets").
bool pathHasTerm(std::string_view path, std::string_view term)
{
    const auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    for (std::size_t at = path.find(term); at != std::string_view::npos; at = path.find(term, at + 1)) {
        const std::size_t end = at + term.size();
        if ((at == 0 || !isLetter(path[at - 1])) && (end == path.size() || !isLetter(path[end])))
            return true;
    }
    return false;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return Text::matchingForm(a) == Text::matchingForm(b); }

// The lower-cased words of a name joined with "-": how app pages of the
// automation platforms spell an app in their paths ("google-sheets").
std::string slug(std::string_view name)
{
    std::string out;
    for (const std::string& word : Text::splitNonAlphanumeric(Text::lowercased(name))) {
        if (!out.empty())
            out += '-';
        out += word;
    }
    return out;
}

// The address's lower-cased host and decoded, lower-cased path, when it is
// an official documentation address at all.
struct OfficialAddress {
    std::string host;
    std::string path;
};

std::optional<OfficialAddress> officialAddress(std::string_view url)
{
    const std::optional<Url> parsed = Url::parse(url);
    if (!parsed || parsed->scheme != "https" || parsed->user || parsed->password || !parsed->host)
        return std::nullopt;
    std::string host = Text::lowercased(*parsed->host);
    const bool allowed = std::any_of(domains().begin(), domains().end(),
                                     [&host](const std::string& domain) { return hostWithin(host, domain); });
    if (!allowed)
        return std::nullopt;
    return OfficialAddress{std::move(host), Text::lowercased(parsed->path)};
}

// An address about a whole site rather than a page of it documents nothing
// in particular.
bool hasPage(const OfficialAddress& address) { return !address.path.empty() && address.path != "/"; }

std::vector<const Provider*> providersNamed(std::string_view app)
{
    std::vector<const Provider*> matched;
    for (const Provider& provider : providers())
        if (std::any_of(provider.aliases.begin(), provider.aliases.end(),
                        [app](std::string_view alias) { return sameNameIgnoringCase(alias, app); }))
            matched.push_back(&provider);
    return matched;
}

bool ownDocumentationSupports(const std::vector<const Provider*>& matched, const OfficialAddress& address)
{
    for (const Provider* provider : matched) {
        const bool onDomain = std::any_of(provider->domains.begin(), provider->domains.end(),
                                          [&address](std::string_view domain) { return hostWithin(address.host, domain); });
        if (!onDomain)
            continue;
        if (provider->pathTerms.empty())
            return true;
        if (std::any_of(provider->pathTerms.begin(), provider->pathTerms.end(),
                        [&address](std::string_view term) { return pathHasTerm(address.path, term); }))
            return true;
        // A shared vendor host whose path is about another app: a later row may still claim it.
    }
    return false;
}

std::set<std::string> slugsOf(std::string_view app, const std::vector<const Provider*>& matched, const CatalogAliases& catalogAliases)
{
    std::vector<std::string> names{std::string(app)};
    for (const Provider* provider : matched)
        names.insert(names.end(), provider->aliases.begin(), provider->aliases.end());
    if (catalogAliases) {
        std::vector<std::string> catalogNames = catalogAliases(app);
        names.insert(names.end(), catalogNames.begin(), catalogNames.end());
    }
    std::set<std::string> slugs;
    for (const std::string& name : names)
        if (std::string made = slug(name); !made.empty())
            slugs.insert(std::move(made));
    return slugs;
}

// "stripe" and "stripe-modules" both name the app whose slug is "stripe".
bool namesSlug(std::string_view part, const std::set<std::string>& slugs)
{
    return std::any_of(slugs.begin(), slugs.end(), [part](const std::string& slug) {
        return part == slug || (part.starts_with(slug) && part.size() > slug.size() && part[slug.size()] == '-');
    });
}

std::vector<std::string_view> pathParts(std::string_view path)
{
    return Text::splitAt(path, "/");
}

std::string withoutHyphens(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '-'; });
    return out;
}

// Every alias of the catalogue modules known by `app`: the catalogue may
// know an app under a longer name ("OpenAI (ChatGPT, Whisper, DALL-E)")
// that is also its slug on the platform's app pages.
std::vector<std::string> catalogueAliasesOf(std::string_view app)
{
    std::vector<std::string> names;
    for (const ModuleCatalog::Module& module : ModuleCatalog::modules())
        if (std::any_of(module.aliases.begin(), module.aliases.end(),
                        [app](const std::string& alias) { return sameNameIgnoringCase(alias, app); }))
            names.insert(names.end(), module.aliases.begin(), module.aliases.end());
    return names;
}

const CatalogAliases& builtInCatalogAliases()
{
    static const CatalogAliases lookup = catalogueAliasesOf;
    return lookup;
}

bool platformSupports(std::string_view platform, std::string_view url, const CatalogAliases& catalogAliases);

bool appSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform,
                 const CatalogAliases& catalogAliases)
{
    const std::optional<OfficialAddress> address = officialAddress(url);
    if (!address || !hasPage(*address))
        return false;
    const std::optional<std::string> lowerPlatform = platform ? std::optional(Text::lowercased(*platform)) : std::nullopt;
    const std::vector<const Provider*> matched = providersNamed(app);

    // With an automation platform named, only that platform's pages count:
    // the app's own site cannot show how the platform's module is set up.
    if (!(lowerPlatform && isAutomationPlatform(*lowerPlatform)) && ownDocumentationSupports(matched, *address))
        return true;

    const std::set<std::string> slugs = slugsOf(app, matched, catalogAliases);
    const std::vector<std::string_view> parts = pathParts(address->path);
    const std::string& host = address->host;

    if (host == Hosts::makeModulePages) {
        if (lowerPlatform && !isMake(*lowerPlatform))
            return false;
        return !parts.empty() && namesSlug(parts[0], slugs);
    }
    if (host == Hosts::zapier && parts.size() >= 2 && parts[0] == "apps") {
        if (lowerPlatform && *lowerPlatform != "zapier")
            return false;
        return namesSlug(parts[1], slugs);
    }
    if (host == Hosts::n8nDocs && address->path.starts_with("/integrations/")) {
        if (lowerPlatform && *lowerPlatform != "n8n")
            return false;
        return std::any_of(parts.begin(), parts.end(), [&slugs](std::string_view part) {
            return std::any_of(slugs.begin(), slugs.end(),
                               [part](const std::string& slug) { return part == "n8n-nodes-base." + withoutHyphens(slug); });
        });
    }

    // The platform's own apps (its HTTP, webhook or JSON tools) are
    // documented on the platform's pages.
    if (!lowerPlatform)
        return false;
    const std::optional<std::span<const std::string_view>> apps = builtInApps(*lowerPlatform);
    if (!apps || !listHas(*apps, Text::lowercased(app)) || !platformSupports(*platform, url, catalogAliases))
        return false;
    return std::any_of(slugs.begin(), slugs.end(), [&](const std::string& slug) {
        return address->path.find(slug) != std::string::npos || slug == *lowerPlatform;
    });
}

bool platformSupports(std::string_view platform, std::string_view url, const CatalogAliases& catalogAliases)
{
    const std::optional<OfficialAddress> address = officialAddress(url);
    if (!address || !hasPage(*address))
        return false;
    const std::string name = Text::lowercased(platform);
    if (isMake(name))
        return address->host == Hosts::makeHelp || address->host == Hosts::makeDevelopers;
    if (name == "zapier")
        return address->host == Hosts::zapierHelp || (address->host == Hosts::zapier && address->path.starts_with("/help/"));
    if (name == "n8n")
        return address->host == Hosts::n8nDocs;

    // Any other "platform" is an app acting as one: its own documentation.
    const std::string composedName = Text::matchingForm(platform);
    for (const Provider& provider : providers()) {
        const bool named = std::any_of(provider.aliases.begin(), provider.aliases.end(), [&composedName](std::string_view alias) {
            return composedName.find(Text::matchingForm(alias)) != std::string::npos;
        });
        if (!named)
            continue;
        for (std::string_view alias : provider.aliases)
            if (appSupports(alias, url, std::nullopt, catalogAliases))
                return true;
    }
    return false;
}

} // namespace

const std::vector<std::string>& domains()
{
    static const std::vector<std::string> allowed = [] {
        std::set<std::string> hosts;
        for (const Provider& provider : providers())
            hosts.insert(provider.domains.begin(), provider.domains.end());
        hosts.insert(std::begin(platformDomains), std::end(platformDomains));
        return std::vector<std::string>(hosts.begin(), hosts.end());
    }();
    return allowed;
}

bool official(std::string_view url) { return officialAddress(url).has_value(); }

bool sourceSupportsPlatform(std::string_view platform, std::string_view url)
{
    return platformSupports(platform, url, builtInCatalogAliases());
}

bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform)
{
    return appSupports(app, url, platform, builtInCatalogAliases());
}

bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform,
                    const CatalogAliases& catalogAliases)
{
    return appSupports(app, url, platform, catalogAliases);
}

} // namespace skeinwell::SetupResearch
