#include "Skeinwell/SuggestionDiagnosticsLines.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

SuggestionDiagnosticsLines SuggestionDiagnosticsLines::of(const AnalysisDiagnostic& diagnostic)
{
    SuggestionDiagnosticsLines lines;
    lines.stage = diagnostic.stage;
    lines.counts = std::to_string(diagnostic.observationIDs.size()) + " observations \u00B7 "
        + std::to_string(diagnostic.proposed.size()) + " automation proposals at this stage";
    lines.summary = diagnostic.modelSummary;
    for (const Opportunity& proposal : diagnostic.proposed)
        lines.proposals.push_back("AI proposal: " + proposal.title + " [" + proposal.id + "]");
    lines.decisions = Text::joined(diagnostic.decisions, "\n");
    return lines;
}

} // namespace skeinwell
