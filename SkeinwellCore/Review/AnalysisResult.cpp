#include "SkeinwellCore/Review/AnalysisResult.hpp"

#include "SkeinwellCore/Foundation/Identical.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

namespace {

auto opportunityReader(Date now)
{
    return [now](const JsonReader& reader) { return Opportunity::fromJson(reader, now); };
}

} // namespace

nlohmann::json AnalysisDiagnostic::toJson() const
{
    return {
        {"stage", stage},
        {"observationIDs", observationIDs},
        {"modelSummary", modelSummary},
        {"proposed", toJsonArray(proposed)},
        {"decisions", decisions},
    };
}

AnalysisDiagnostic AnalysisDiagnostic::fromJson(const JsonReader& reader, Date now)
{
    return {
        .stage = reader.string("stage"),
        .observationIDs = reader.strings("observationIDs"),
        .modelSummary = reader.string("modelSummary"),
        .proposed = reader.objects("proposed", opportunityReader(now)),
        .decisions = reader.strings("decisions"),
    };
}

bool AnalysisDiagnostic::identical(const AnalysisDiagnostic& a, const AnalysisDiagnostic& b)
{
    return a == b && identicalValues(a.proposed, b.proposed);
}

bool AnalysisResult::identical(const AnalysisResult& a, const AnalysisResult& b)
{
    return a == b && identicalValues(a.opportunities, b.opportunities) && identicalValues(a.diagnostics, b.diagnostics);
}

nlohmann::json AnalysisResult::toJson() const
{
    nlohmann::json json = {{"summary", summary}, {"opportunities", toJsonArray(opportunities)}};
    setIfPresent(json, "diagnostics", diagnostics);
    return json;
}

AnalysisResult AnalysisResult::fromJson(const JsonReader& reader, Date now)
{
    return {
        .summary = reader.string("summary"),
        .opportunities = reader.objects("opportunities", opportunityReader(now)),
        .diagnostics = reader.optionalObjects("diagnostics",
            [now](const JsonReader& diagnostic) { return AnalysisDiagnostic::fromJson(diagnostic, now); }),
    };
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::AnalysisDiagnostic>;
