#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Observation/ActivityView.hpp"

namespace skeinwell {

struct Activity;
class JsonReader;

// One fragment of tool use that evidence extraction reports: which tool, in
// which role, seen on which observations. Groups stored inside suggestions
// carry these too, so the JSON form is part of the saved state.
struct ToolRole {
    std::string id;          // chosen freely by the model
    std::string tool;
    std::string role;        // one of `roles` once grounded; raw model text before
    std::string observation; // what the screens show
    std::vector<std::string> visibleFields;
    std::vector<std::string> evidenceIDs; // Activity ids, in the model's order
    bool changeObserved = false;
    std::vector<std::string> changeEvidenceIDs;

    // The role words the model may use, in the order the schema lists them.
    static constexpr std::string_view roles[] = {"reference", "destination", "both", "context", "uncertain"};

    static nlohmann::json schema();

    // The fragment as far as the observations support it, or none when it
    // names no tool or cites an observation that is unknown or excluded from
    // review. A role outside `roles` becomes "uncertain"; a claimed change
    // survives only when its screens are among the evidence and show at
    // least two different screen states. When ids repeat among `entries`,
    // the first entry with that id counts.
    std::optional<ToolRole> grounded(ActivityView entries) const;

    // Every key is required; a missing or mistyped one fails the document.
    nlohmann::json toJson() const;
    static ToolRole fromJson(const JsonReader& reader);

    bool operator==(const ToolRole&) const = default;
};

// The evidence-extraction answer for one batch of observations.
struct ToolEvidenceReport {
    std::string summary;
    std::vector<ToolRole> observations; // in the model's order
    // Kept with a stored report; never part of a model answer.
    std::optional<std::string> extractionModel;

    static nlohmann::json schema();
    // The fixed extraction prompt. The evidence ledger digests it, so any
    // change to a single byte invalidates every stored extraction.
    static std::string_view instructions();

    nlohmann::json toJson() const;
    static ToolEvidenceReport fromJson(const JsonReader& reader);

    bool operator==(const ToolEvidenceReport&) const = default;
};

} // namespace skeinwell

// Lists of these are compiled once, in ToolEvidence.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::ToolRole>;
