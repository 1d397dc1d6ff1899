#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/Review/AnalysisResult.hpp"

namespace skeinwell {

// The texts the diagnostics view shows for one review stage, exactly as
// stored: nothing is cut or translated.
struct SuggestionDiagnosticsLines {
    static constexpr const char* note
        = "AI proposals below are unverified. They are saved locally with this report and expire with it.";

    std::string stage;
    std::string counts; // "3 observations · 1 automation proposals at this stage"
    std::string summary;
    std::vector<std::string> proposals; // "AI proposal: <title> [<id>]"
    std::string decisions; // one per line

    bool operator==(const SuggestionDiagnosticsLines&) const = default;

    static SuggestionDiagnosticsLines of(const AnalysisDiagnostic& diagnostic);
};

} // namespace skeinwell
