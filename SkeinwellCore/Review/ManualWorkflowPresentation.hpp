#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"

namespace skeinwell {

struct Opportunity;

// The work a suggestion describes as the user does it by hand today: the
// tools read from, the user doing the manual step, the tools written to.
// Also home of the two tool-name helpers that every comparison of a tool
// name from a review with a suggestion's tools goes through. All pure.
namespace ManualWorkflowPresentation {

// Titles under which a captured system file dialog appears in place of a tool.
inline constexpr std::string_view dialogPhrases[] = {
    "file save dialog",
    "system save dialog",
    "save dialog",
    "file open dialog",
    "system open dialog",
    "open file dialog",
};
// What may follow a tool's name when a fragment names a part of the tool
// ("Google Sheets — Orders", "Gmail: Inbox", "Notion (Tasks)").
inline constexpr std::string_view nameSeparators[] = {" \u2014", " \u2013", " -", ":", " ("};
// The node that stands for the user doing the manual step.
inline constexpr std::string_view userNode = "You";

// True when the title is a save or open file dialog, alone or as one part
// of a title split at " / " ("system open dialog / Files").
bool isDialog(std::string_view title);

// The suggestion's own spelling of the tool that `name` names, trying its
// longest tools first so "Google Sheets — Orders" goes to "Google Sheets"
// rather than "Google"; the trimmed name when none of its tools is named.
std::string canonicalTool(std::string_view name, const Opportunity& item);

// The same mapping prepared once for one suggestion, for callers that map
// many names of it.
class ToolSpellings {
public:
    explicit ToolSpellings(const Opportunity& item);
    std::string canonical(std::string_view name) const;

private:
    struct Spelling {
        std::string tool;
        std::string lowered;
    };
    std::vector<Spelling> longestFirst_;
};

// The manual map, never empty: with a direction the sources, then the user
// with the manual action, then one step per destination; without one the
// user first, then the tools involved, leaving out tools that only gave
// context.
std::vector<WorkflowMapStep> map(const Opportunity& item);

// Whether `map(item)` runs from sources through the user to destinations
// rather than being the user with the tools involved.
bool hasDirection(const Opportunity& item);

} // namespace ManualWorkflowPresentation

} // namespace skeinwell
