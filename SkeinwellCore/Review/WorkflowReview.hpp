#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Review/ToolEvidence.hpp"

namespace skeinwell {

class JsonReader;

// A visible source field whose value seems to reappear in a destination
// field. `proposedRule` is the model's hypothesis, never a witnessed transfer.
struct FieldRelationship {
    std::string sourceField;
    std::string sourceValue;
    std::vector<std::string> sourceEvidenceIDs;
    std::string destinationField;
    std::string destinationValue;
    std::vector<std::string> destinationEvidenceIDs;
    std::string proposedRule;

    nlohmann::json toJson() const;
    static FieldRelationship fromJson(const JsonReader& reader);

    bool operator==(const FieldRelationship&) const = default;
};

// One result a job produces at its destination.
struct WorkflowResult {
    // A current reference-tool field that feeds the result.
    struct Input {
        std::string tool;
        std::string field; // a visible label
        std::vector<std::string> evidenceIDs;

        nlohmann::json toJson() const;
        static Input fromJson(const JsonReader& reader);

        bool operator==(const Input&) const = default;
    };

    // The result kinds, in the order the schema lists them.
    static constexpr std::string_view kinds[] = {"tag", "field", "file", "content", "other"};

    // Limits the model is asked to honour; validation enforces them again on
    // the decoded answer, since a model or a relay may ignore them. Lengths
    // count user-perceived characters; the name limit holds for the tool,
    // field and value of a result and the tool and field of an input.
    static constexpr std::size_t maximumNameLength = 160;
    static constexpr std::size_t maximumRequirementLength = 240;
    static constexpr std::size_t maximumEvidenceIDs = 12; // of a result and of an input
    static constexpr std::size_t maximumSourceInputs = 4;

    std::string kind;
    std::string destinationTool; // the tool that actually receives the result
    std::string field;           // destination label or output attribute
    std::string value;           // a short visible example; empty when none is established
    std::string requirement;
    std::vector<std::string> evidenceIDs;
    std::optional<std::vector<Input>> sourceInputs;

    nlohmann::json toJson() const;
    static WorkflowResult fromJson(const JsonReader& reader);

    bool operator==(const WorkflowResult&) const = default;
};

// One business job reconstructed from extraction fragments. Suggestions
// store their group, so the optional fields stay optional: groups saved
// before they existed must still load.
struct WorkflowGroup {
    static constexpr std::size_t maximumRequiredResults = 12;

    std::string id;
    std::vector<std::string> candidateIDs; // extraction fragment ids; empty for a job extraction missed
    std::string task;
    std::string outcome;
    std::string groupingReason;
    std::string distinctFromOtherGroups;
    std::vector<std::string> evidenceIDs;
    std::vector<FieldRelationship> fieldRelationships;
    std::optional<std::vector<WorkflowResult>> requiredResults;
    // Names of destination results that validation removed as unsupported;
    // the model never produces these.
    std::optional<std::vector<std::string>> unresolvedResults;
    std::optional<std::vector<ToolRole>> toolRoles;

    // True when some tool of the job receives its output ("destination" or
    // "both", spelled exactly so).
    bool hasDestination() const;

    nlohmann::json toJson() const;
    static WorkflowGroup fromJson(const JsonReader& reader);

    bool operator==(const WorkflowGroup&) const = default;
};

// The grouping answer: the jobs, and the fragments that belong to none.
struct WorkflowReview {
    struct DiscardedCandidate {
        std::string candidateID;
        std::string reason;

        nlohmann::json toJson() const;
        static DiscardedCandidate fromJson(const JsonReader& reader);

        bool operator==(const DiscardedCandidate&) const = default;
    };

    std::string summary;
    std::vector<WorkflowGroup> groups;
    std::vector<DiscardedCandidate> discardedCandidates;

    // The strict answer schema. The direct review reuses its group and
    // discarded-candidate parts, so both stay reachable under "properties".
    static nlohmann::json schema();
    // The grouping prompt; it contains `destinationResultInstructions`.
    static std::string_view instructions();
    // The paragraph on destination results alone, shared with the direct review.
    static std::string_view destinationResultInstructions();

    nlohmann::json toJson() const;
    static WorkflowReview fromJson(const JsonReader& reader);

    bool operator==(const WorkflowReview&) const = default;
};

} // namespace skeinwell

// Lists of these are compiled once, in WorkflowReview.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::FieldRelationship>;
extern template class std::vector<skeinwell::WorkflowResult>;
extern template class std::vector<skeinwell::WorkflowResult::Input>;
