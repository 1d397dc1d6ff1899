#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;
struct WorkflowRequirements;

// The texts guide research sends about one workflow, derived once per run.
namespace SetupResearch {

// The research text may be at most this many UTF-8 bytes.
inline constexpr std::size_t maximumResearchTextBytes = 18'000;
inline constexpr std::string_view researchTextTooLargeMessage
    = "This workflow description is too large for setup research.";

// The workflow brief without the earlier proposal, then the policy line
// naming the source-policy, catalogue and capability-compiler revisions.
// `requirements` is the suggestion's snapshot built from the same inputs.
std::string workflowResearchText(const Opportunity& item, std::string_view memory, std::string_view accountScope,
    const BusinessMemory* businessMemory, const WorkflowRequirements& requirements);

// With a forced refresh, a line holding a new random UUID, so the requests
// of the run have bodies (and cache entries) of their own; otherwise empty.
std::string refreshLine(bool forceRefresh);

// The research request's input: the research text, the checked catalogue
// definitions and editor notes of the modules it names, then the refresh
// line. Throws AnalysisError with researchTextTooLargeMessage when the
// research text is over its limit.
std::string researchInput(std::string_view text, std::string_view refreshLine);

// The documentation pages of every catalogue module that the research text
// names by one of its aliases, as a whole word in any letter case.
std::set<std::string> cataloguePages(std::string_view text);

} // namespace SetupResearch

} // namespace skeinwell
