#include "SkeinwellCore/Observation/EvidencePolicy.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell::EvidencePolicy {

namespace {

// How much of the text the phrase and address searches read: what sits at
// the top of a window says what it is.
constexpr std::size_t bodyCharacters = 350;
constexpr std::size_t surfaceCharacters = 180;
constexpr std::size_t domainCharacters = 220;

// Planning pages, key pages and money pages are never evidence of the work
// an automation could take over.
constexpr std::array<std::string_view, 5> excludedHeaderPhrases = {
    "one day product ideas",
    "scope a one-day",
    "api keys",
    "billing",
    "banking",
};

// Every observation of a queue is asked about, so each list is indexed once.
const LiteralSearch::NeedleSet& excludedHeaders()
{
    static const LiteralSearch::NeedleSet needles(excludedHeaderPhrases);
    return needles;
}

const LiteralSearch::NeedleSet& excludedText()
{
    static const std::vector<std::string> phrases = {
        "scope a one-day",
        "scope a one day",
        std::string(KnownHosts::openAIDeveloperPlatform),
        std::string(KnownHosts::chatGPT) + "/settings/",
    };
    static const LiteralSearch::NeedleSet needles(phrases);
    return needles;
}

// Assistants and drafting windows: they explain the work but are not it.
constexpr std::array<std::string_view, 5> contextHeaderPhrases = {
    "chatgpt",
    "claude",
    "gemini",
    "write fighter story",
    "write welcome email",
};

const LiteralSearch::NeedleSet& contextHeaders()
{
    static const LiteralSearch::NeedleSet needles(contextHeaderPhrases);
    return needles;
}

const LiteralSearch::NeedleSet& contextMarkers()
{
    static constexpr std::array<std::string_view, 2> hosts = {KnownHosts::chatGPT, KnownHosts::claude};
    static const LiteralSearch::NeedleSet needles(hosts);
    return needles;
}

struct NamedSurface {
    std::string_view name;
    std::vector<std::string_view> needles;
};

// Tested in this order; the first surface with a needle in the window wins.
const std::vector<NamedSurface>& namedSurfaces()
{
    static const std::vector<NamedSurface> surfaces = {
        {"gmail", {"gmail", KnownHosts::gmail}},
        {"memberstack", {"memberstack"}},
        {"mailchimp", {"mailchimp"}},
        {"sheets", {"google sheets"}},
        {"tally", {KnownHosts::tally, "fighter onboarding", "fan onboarding"}},
        {"elevenlabs", {"elevenlabs"}},
        {"webflow", {"webflow"}},
    };
    return surfaces;
}

const Regex& domainPattern()
{
    static const Regex pattern(R"((?i)\b(?:https?://)?((?:[a-z0-9-]+\.)+[a-z]{2,})(?:/[^\s]*)?)");
    return pattern;
}

std::string joined(std::string_view first, std::string_view second)
{
    std::string text;
    text.reserve(first.size() + 1 + second.size());
    return text.append(first).append(" ").append(second);
}

} // namespace

std::string_view role(const Activity& activity)
{
    if (!activity.hasObservedContent())
        return excluded;
    if (Privacy::defaultExclusions().excludes(activity.app, activity.bundleID, activity.title))
        return excluded;
    const std::string header = Text::matchingForm(joined(activity.app, activity.title));
    if (excludedHeaders().foundIn(header))
        return excluded;
    const std::string body = Text::matchingForm(Text::graphemePrefix(activity.text, bodyCharacters));
    if (excludedText().foundIn(body))
        return excluded;
    if (contextHeaders().foundIn(header) || contextMarkers().foundIn(body))
        return context;
    return work;
}

std::string surface(const Activity& activity, std::string_view role)
{
    if (role != work)
        return std::string(context);
    const std::string hay
        = Text::matchingForm(joined(activity.title, Text::graphemePrefix(activity.text, surfaceCharacters)));
    for (const NamedSurface& named : namedSurfaces())
        if (LiteralSearch::containsAny(named.needles, hay))
            return std::string(named.name);
    // Text stored before redaction knew every form of an address may still
    // hold one, and a local part ("jane.doe@") reads like a host: the host is
    // read from the text as redaction leaves it. Text without an "@" is
    // already as redaction leaves it, and is read as it is.
    std::string top = Text::graphemePrefix(activity.text, domainCharacters);
    if (top.find('@') != std::string::npos)
        top = Privacy::redact(top);
    if (const auto match = domainPattern().firstMatch(top))
        return Text::lowercased(*match->group(1));
    return Text::lowercased(activity.bundleID);
}

bool isNamedSurface(std::string_view surface)
{
    const std::vector<NamedSurface>& named = namedSurfaces();
    return std::any_of(named.begin(), named.end(), [&](const NamedSurface& entry) { return entry.name == surface; });
}

bool excludedFromReview(const Activity& activity, const Privacy::ExclusionMatcher& matcher)
{
    const std::string_view observedRole = role(activity);
    if (observedRole == excluded)
        return true;
    return matcher.excludes(
        activity.app, activity.bundleID, ObservationContext::exclusionSubject(activity, observedRole));
}

} // namespace skeinwell::EvidencePolicy
