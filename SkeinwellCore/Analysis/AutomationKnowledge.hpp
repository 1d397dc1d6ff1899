#pragma once

#include <array>
#include <string_view>

// What the review prompts state about the automation platforms themselves:
// the mechanics a proposed workflow may rely on and the design principles it
// follows, with the official help pages those facts were reviewed against.
namespace skeinwell::AutomationKnowledge {

// Two paragraphs separated by a blank line, no line feed at the end. It
// closes the analyst instructions.
std::string_view guidance();

// The help pages the mechanics were reviewed against: Make's routers and
// webhooks, Zapier's handling of duplicate data and its trigger set-up.
inline constexpr std::array<std::string_view, 4> sources = {
    "https://help.make.com/router",
    "https://help.make.com/webhooks",
    "https://help.zapier.com/hc/en-us/articles/8496260269965-How-Zapier-handles-duplicate-data-in-Zaps",
    "https://help.zapier.com/hc/en-us/articles/8496288188429-Set-up-your-Zap-trigger",
};

} // namespace skeinwell::AutomationKnowledge
