// The text rules of the requirements snapshot: the one tool key of the
// system, the whole-word mention test, field meanings, the safety rule and
// the provider-tool rule for generic webhook steps.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

namespace {

struct AliasGroup {
    std::string_view key;
    std::span<const std::string_view> aliases;
};

constexpr std::string_view openAIAliases[] = {"chatgpt", "chatgpt (openai)", "openai"};
constexpr std::string_view googleSheetsAliases[] = {"sheets", "google sheets"};
constexpr std::string_view makeAliases[] = {"make", KnownHosts::make};
constexpr std::string_view webflowAliases[] = {"webflow", "webflow cms"};
constexpr std::string_view premiereAliases[] = {"adobe premiere", "adobe premiere pro", "premiere", "premiere pro"};
constexpr std::string_view photoshopAliases[] = {"photoshop", "adobe photoshop"};
constexpr std::string_view afterEffectsAliases[] = {"after effects", "adobe after effects"};
constexpr std::string_view excelAliases[] = {"microsoft excel", "excel", "microsoft 365 excel"};
constexpr std::string_view outlookAliases[] = {"outlook", "microsoft outlook", "microsoft 365 email"};
constexpr std::string_view gmailAliases[] = {"gmail", "google mail"};
constexpr std::string_view googleDriveAliases[] = {"google drive", "drive"};
constexpr std::string_view shortcutsAliases[] = {"apple shortcuts", "shortcuts"};

// In lookup order. The first four groups are all that the oldest stored
// snapshots knew, and their fingerprints must keep reading them that way.
constexpr AliasGroup aliasGroups[] = {
    {"openai", openAIAliases},
    {"google sheets", googleSheetsAliases},
    {"make", makeAliases},
    {"webflow", webflowAliases},
    {"adobe premiere pro", premiereAliases},
    {"adobe photoshop", photoshopAliases},
    {"adobe after effects", afterEffectsAliases},
    {"microsoft excel", excelAliases},
    {"microsoft outlook", outlookAliases},
    {"gmail", gmailAliases},
    {"google drive", googleDriveAliases},
    {"apple shortcuts", shortcutsAliases},
};
constexpr std::size_t legacyAliasGroupCount = 4;

// The key is precomposed so that byte equality of keys means the same tool
// however the name's accents were encoded.
std::string keyWithGroups(std::string_view name, std::span<const AliasGroup> groups)
{
    std::string key = Text::nfc(WorkflowRequirements::normalized(name));
    for (const AliasGroup& group : groups)
        if (std::find(group.aliases.begin(), group.aliases.end(), key) != group.aliases.end())
            return std::string(group.key);
    return key;
}

// `text` with each span that `nextSpan(text, from)` finds from `from` on
// replaced by `mask`; `nextSpan` answers with the first span at or after
// `from`, or nothing.
template <class NextSpan>
std::string maskedSpans(std::string_view text, std::string_view mask, NextSpan&& nextSpan)
{
    std::string out;
    std::size_t copied = 0;
    while (const std::optional<RedactionScan::Span> span = nextSpan(text, copied)) {
        out.append(text, copied, span->begin - copied);
        out += mask;
        copied = span->end;
    }
    out.append(text, copied);
    return out;
}

// "https://…" or "http://…" up to the next white space, wherever it stands
// (case-sensitive, as the scheme is written in lower case), a placeholder
// in it taken whole.
std::optional<RedactionScan::Span> nextWebAddress(std::string_view text, std::size_t from)
{
    for (std::size_t at = text.find("http", from); at != std::string_view::npos; at = text.find("http", at + 1)) {
        const std::string_view rest = text.substr(at);
        const std::size_t schemeSize = rest.starts_with("http://") ? 7 : rest.starts_with("https://") ? 8 : 0;
        if (schemeSize == 0)
            continue;
        const std::size_t end = RedactionScan::wordEnd(text, at + schemeSize);
        if (end > at + schemeSize)
            return RedactionScan::Span{at, end};
    }
    return std::nullopt;
}

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether a host name with an optional port ends right before `at`, where a
// web address written without its scheme would have it ("acme.com/…",
// "www.acme.com:8080/…"): a dotted name whose last label is two or more
// letters, not itself a folder of a longer path.
bool followsHostName(std::string_view text, std::size_t at)
{
    std::size_t hostEnd = at;
    while (hostEnd > 0 && text[hostEnd - 1] >= '0' && text[hostEnd - 1] <= '9')
        --hostEnd;
    if (hostEnd == at || hostEnd == 0 || text[hostEnd - 1] != ':')
        hostEnd = at;
    else
        --hostEnd;
    std::size_t hostBegin = hostEnd;
    while (hostBegin > 0 && (isAsciiAlphanumeric(text[hostBegin - 1]) || text[hostBegin - 1] == '.' || text[hostBegin - 1] == '-'))
        --hostBegin;
    const std::string_view host = text.substr(hostBegin, hostEnd - hostBegin);
    const std::size_t lastDot = host.rfind('.');
    if (host.empty() || !isAsciiAlphanumeric(host.front()) || lastDot == std::string_view::npos
        || host.size() - lastDot - 1 < 2
        || !std::all_of(host.begin() + static_cast<std::ptrdiff_t>(lastDot) + 1, host.end(),
            [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        return false;
    // "/srv/www.acme.com/home/…" is a folder; "//acme.com/home/…" an address.
    return hostBegin == 0 || text[hostBegin - 1] != '/' || (hostBegin >= 2 && text[hostBegin - 2] == '/');
}

// Home folders name the user: macOS's "/Users/…" and, on this desktop,
// "/home/…" and "/root/…", each up to the next white space wherever it
// stands: after any punctuation and inside a longer path
// ("/mnt/c/Users/alice/…"), so a path that holds another home path further
// on is masked once, whole. The one exception keeps the path of a web
// address written without its scheme ("acme.com/home/pricing"), for the two
// folder names that are common in such paths: "/home/" and "/root/" right
// after a host name.
std::optional<RedactionScan::Span> nextHomePath(std::string_view text, std::size_t from)
{
    static constexpr std::string_view users = "/Users/";
    static constexpr std::string_view linuxHomes[] = {"/home/", "/root/"};
    for (std::size_t at = text.find('/', from); at != std::string_view::npos; at = text.find('/', at + 1)) {
        std::size_t prefix = 0;
        if (text.compare(at, users.size(), users) == 0)
            prefix = users.size();
        for (const std::string_view home : linuxHomes)
            if (text.compare(at, home.size(), home) == 0 && !followsHostName(text, at))
                prefix = home.size();
        if (prefix == 0)
            continue;
        const std::size_t end = RedactionScan::wordEnd(text, at + prefix);
        if (end > at + prefix)
            return RedactionScan::Span{at, end};
    }
    return std::nullopt;
}

// App names of the generic steps that call another tool's API for it.
constexpr std::string_view genericRequestApps[] = {"webhooks", "webhook", "webhooks by zapier", "http", "http request"};

std::string joinedLines(const WorkflowRequirements::ProviderStepFacts& step)
{
    std::string text;
    for (std::span<const std::string> list : {step.lines, step.inputs, step.outputs})
        for (const std::string& line : list) {
            if (!text.empty())
                text += '\n';
            text += line;
        }
    return text;
}

// The whole-word pattern of a prepared needle. Compiling a pattern costs far
// more than matching it, and the guide checks ask about the same few names,
// fields and values many times over, so compiled patterns are kept by needle
// (the one thing the pattern depends on) for every thread to share; the
// bound keeps a stream of distinct needles from growing the memory.
std::shared_ptr<const Regex> mentionPattern(const std::string& preparedNeedle)
{
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<const Regex>> patterns;
    constexpr std::size_t maximumPatterns = 4096;
    const std::lock_guard guard(lock);
    if (const auto found = patterns.find(preparedNeedle); found != patterns.end())
        return found->second;
    if (patterns.size() >= maximumPatterns)
        patterns.clear();
    // The needle is screen or model text: every metacharacter is escaped, so
    // it can only ever match itself.
    auto pattern
        = std::make_shared<const Regex>("(?<![\\p{L}\\p{N}])" + Regex::escape(preparedNeedle) + "(?![\\p{L}\\p{N}])");
    patterns.emplace(preparedNeedle, pattern);
    return pattern;
}

} // namespace

std::string WorkflowRequirements::normalized(std::string_view text)
{
    return Text::collapsedWhitespace(Text::lowercased(text));
}

std::string WorkflowRequirements::compact(std::string_view text) { return Text::collapsedWhitespace(text); }

std::string WorkflowRequirements::digest(std::string_view text) { return sha256Hex(text); }

std::string WorkflowRequirements::safe(std::string_view text) { return Text::trimmed(masked(text)); }

std::string WorkflowRequirements::masked(std::string_view text)
{
    const std::string redacted = Privacy::redact(text);
    return maskedSpans(maskedSpans(redacted, "[URL]", nextWebAddress), "[LOCAL PATH]", nextHomePath);
}

std::vector<std::string> WorkflowRequirements::unique(std::span<const std::string> texts)
{
    // Keyed and compared precomposed, so the outcome depends neither on the
    // input order nor on how an accent was encoded.
    struct Candidate {
        std::string composed;
        std::string original;
    };
    std::map<std::string, Candidate> smallestByForm;
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        Candidate candidate{Text::nfc(text), text};
        auto [slot, inserted] = smallestByForm.try_emplace(Text::nfc(normalized(text)), candidate);
        const Candidate& kept = slot->second;
        if (!inserted && std::tie(candidate.composed, candidate.original) < std::tie(kept.composed, kept.original))
            slot->second = std::move(candidate);
    }
    std::vector<std::string> out;
    out.reserve(smallestByForm.size());
    for (auto& [form, kept] : smallestByForm)
        out.push_back(std::move(kept.original));
    return out;
}

std::string WorkflowRequirements::fieldMeaning(std::string_view label)
{
    std::string meaning;
    for (const std::string& word : Text::splitNonAlphanumeric(normalized(label))) {
        if (word == "tag" || word == "tags")
            continue;
        if (!meaning.empty())
            meaning += ' ';
        meaning += word;
    }
    return meaning;
}

std::string WorkflowRequirements::toolKey(std::string_view name) { return keyWithGroups(name, aliasGroups); }

std::string WorkflowRequirements::legacyToolKey(std::string_view name)
{
    return keyWithGroups(name, std::span(aliasGroups).first(legacyAliasGroupCount));
}

bool WorkflowRequirements::contains(std::string_view needle, std::string_view haystack, bool literal)
{
    const auto prepared = [literal](std::string_view text) { return Text::nfc(literal ? compact(text) : normalized(text)); };
    const std::string preparedNeedle = prepared(needle);
    if (preparedNeedle.empty())
        return false;
    return mentionPattern(preparedNeedle)->search(prepared(haystack));
}

std::optional<std::string> WorkflowRequirements::providerTool(const ProviderStepFacts& step, std::string_view platform)
{
    if (!step.providerApp || step.providerApp->empty())
        return std::nullopt;
    const std::string_view provider = *step.providerApp;
    const std::string app = Text::lowercased(step.app);
    if (std::find(std::begin(genericRequestApps), std::end(genericRequestApps), app) == std::end(genericRequestApps))
        return std::nullopt;
    const std::string_view kind = step.targetKind.value_or("module");
    if (kind != "module" && kind != "external")
        return std::nullopt;
    const auto documentsProvider = [provider](const std::string& url) {
        return SetupResearch::sourceSupports(provider, url, std::nullopt);
    };
    if (std::none_of(step.sourceURLs.begin(), step.sourceURLs.end(), documentsProvider))
        return std::nullopt;
    const auto documentsStep = [&step, platform](const std::string& url) {
        return SetupResearch::sourceSupports(step.app, url, platform);
    };
    if (std::none_of(step.sourceURLs.begin(), step.sourceURLs.end(), documentsStep))
        return std::nullopt;
    if (!contains(provider, joinedLines(step), false))
        return std::nullopt;
    return std::string(provider);
}

} // namespace skeinwell
