#include "SkeinwellCore/Guides/GuidePageLines.hpp"

#include <cstddef>
#include <optional>

#include "SkeinwellCore/Foundation/Regex.hpp"

namespace skeinwell {

namespace {

std::string withoutMaskedAddresses(const std::string& line)
{
    static const Regex masked(R"(\[EMAIL(?::[a-p]{32})?\])");
    return masked.replaceAll(line, "an e-mail address");
}

// The earlier step whose output this page maps, as "the Stripe module
// “Retrieve a Customer”"; none when the page names no earlier step.
std::optional<std::string> sourceModule(const ResearchedSetup& guide, const ResearchedSetup::Step& step)
{
    if (!step.bindings)
        return std::nullopt;
    for (const ResearchedSetup::Binding& binding : *step.bindings) {
        if (binding.fromStep < 0 || static_cast<std::size_t>(binding.fromStep) >= guide.steps.size())
            continue;
        const ResearchedSetup::Step& source = guide.steps[static_cast<std::size_t>(binding.fromStep)];
        if (source.app.empty())
            continue;
        return source.action.empty() ? "the " + source.app + " module"
                                     : "the " + source.app + " module \u201c" + source.action + "\u201d";
    }
    return std::nullopt;
}

// "Map A (V) to B (V)." with the same value twice: the observed rule.
std::string readableMapping(const std::string& line, const std::optional<std::string>& source)
{
    static const Regex rule(R"(^Map (.+) \((.+)\) to (.+) \((.+)\)\.$)");
    const std::optional<RegexMatch> match = rule.firstMatch(line);
    if (!match || *match->group(2) != *match->group(4))
        return withoutMaskedAddresses(line);
    const std::string value = withoutMaskedAddresses(*match->group(2));
    return "Map " + *match->group(1) + (source ? " from " + *source : std::string()) + " to " + *match->group(3)
        + " (" + value + ").";
}

} // namespace

std::vector<std::string> guidePageLines(const ResearchedSetup& guide, const ResearchedSetup::Step& step)
{
    std::vector<std::string> lines = ResearchedSetup::displayLines(step);
    const std::optional<std::string> source = sourceModule(guide, step);
    for (std::string& line : lines)
        line = readableMapping(line, source);
    return lines;
}

} // namespace skeinwell
