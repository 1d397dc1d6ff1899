#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;
struct WorkflowRequirements;

// What guide research tells the model about one suggested automation, as
// redacted plain text: the guide requests carry it, the guide view shows it
// under "What gets shared?", and the older guide fingerprints hash parts of
// it. Pure; nothing here fails.
namespace SetupResearch {

// The description part of the brief: seven lines (the workflow id; the
// earlier AI title; the manual work; the tools; the proposed start; the
// earlier proposal; the business context), an inapplicable one left empty
// in its place, then the observed task and output when asked for and not
// blank. Without a business context, the notes' own context for the
// workflow and its tools stands in. The whole text is redacted without a
// key and its web addresses and home-folder paths are masked.
std::string description(const Opportunity& item, std::string_view memory, bool includeProposal,
    bool includeObservedWork, const std::optional<std::string>& businessContext);

// The workflow brief: the description part with the observed work, a line
// feed, and the requirements brief of the suggestion's snapshot. Snapshots
// of version 3 and later bring the scoped business context of the given
// business knowledge (without one, of the notes alone); older ones the
// notes' context.
std::string brief(const Opportunity& item, std::string_view memory, bool includeProposal, std::string_view accountScope,
    const BusinessMemory* businessMemory);
// The same with the suggestion's snapshot already built from these inputs.
std::string brief(const Opportunity& item, std::string_view memory, bool includeProposal, std::string_view accountScope,
    const BusinessMemory* businessMemory, const WorkflowRequirements& requirements);

} // namespace SetupResearch

} // namespace skeinwell
