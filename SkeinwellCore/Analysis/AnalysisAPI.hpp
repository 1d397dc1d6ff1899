#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

struct Activity;
struct Opportunity;

// The fixed texts, schemas and text helpers of the review requests. Request
// bodies are hashed for the reply cache and the prompt cache, so everything
// here must come out byte-identical on every call.
namespace AnalysisAPI {

// The analyst instructions: five paragraphs of their own, the last ending
// with a line feed, directly followed by AutomationKnowledge::guidance().
// The grouping and design requests carry them as their base instructions.
std::string_view instructions();

// The analysis answer: a summary and a list of suggestions. No length or
// count limits: suggestion validation enforces those after decoding.
nlohmann::json schema();
// One slot per reviewed group, in the given order, each holding a
// suggestion or null. The ids must be distinct.
nlohmann::json designSchema(std::span<const std::string> groupIDs);

// Whether `model` names the "gpt-6-luna" extraction family: the bare name or
// the name with a real calendar date ("gpt-6-luna-2028-02-29").
bool isLunaExtractionModel(const std::optional<std::string>& model);

// The one form of every JSON value embedded in a review text: compact, keys
// sorted, "/" escaped, absent optionals left out, dates as seconds since
// 2001. Page budgets count these bytes and request bodies key the caches,
// so the form is fixed forever.
std::string jsonText(const nlohmann::json& value);
template <class Record>
    requires requires(const Record& record) { record.toJson(); }
std::string jsonText(const Record& record)
{
    return jsonText(record.toJson());
}
template <class Record>
std::string jsonText(const std::vector<Record>& records)
{
    return jsonText(toJsonArray(records));
}

// The text of a combined review: the candidates as unverified claims, then
// the observations that are not excluded from review as the authority.
// Throws AnalysisError when it exceeds `maximumSynthesisBytes`.
inline constexpr std::size_t maximumSynthesisBytes = 240'000;
std::string synthesisText(std::span<const Opportunity> candidates, std::span<const Activity> entries);

} // namespace AnalysisAPI

} // namespace skeinwell
