#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class JsonReader;

// The audit entry of one review stage: what it read, what the model said,
// what came in and what the stage decided about it.
struct AnalysisDiagnostic {
    std::string stage;
    std::vector<std::string> observationIDs; // in the order the stage read them
    std::string modelSummary; // redacted
    std::vector<Opportunity> proposed; // as they came into the stage, before its checks
    std::vector<std::string> decisions; // one line per decision, in the order taken

    nlohmann::json toJson() const;
    static AnalysisDiagnostic fromJson(const JsonReader& reader, Date now);

    bool operator==(const AnalysisDiagnostic&) const = default;
    // As ==, with the texts of its guides' requirements and bindings compared
    // byte for byte, so that identical values are written alike.
    static bool identical(const AnalysisDiagnostic& a, const AnalysisDiagnostic& b);
};

// The stored outcome of a review: the summary shown to the user, the kept
// suggestions in order, and one diagnostic per stage the result passed.
// Diagnostics only grow: each stage appends its entry after the others.
struct AnalysisResult {
    std::string summary;
    std::vector<Opportunity> opportunities;
    // Absent for a result that never passed a stage, such as the example.
    std::optional<std::vector<AnalysisDiagnostic>> diagnostics{};

    nlohmann::json toJson() const;
    // Strict, like the suggestions it holds; `now` stands in for the
    // preparation time of a stored guide that lacks one.
    static AnalysisResult fromJson(const JsonReader& reader, Date now);

    bool operator==(const AnalysisResult&) const = default;
    // As ==, with the texts of its guides' requirements and bindings compared
    // byte for byte, so that identical values are written alike.
    static bool identical(const AnalysisResult& a, const AnalysisResult& b);
};

} // namespace skeinwell

// Lists of these are compiled once, in AnalysisResult.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::AnalysisDiagnostic>;
