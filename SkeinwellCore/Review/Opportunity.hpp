#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"
#include "SkeinwellCore/Review/WorkflowManualTiming.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

class JsonReader;

// The records below are read strictly: every listed key is required unless
// the field is optional, a missing or mistyped required key fails the whole
// document that holds the record, null reads as absent, and unknown keys are
// dropped. The direct review decodes the model's answer with this same
// coding, so the keys are a wire format as well as a stored one.

// One cited movement of information: read on one observation, entered or
// sent on another.
struct EvidenceEpisode {
    std::string sourceID;
    std::string destinationID;

    nlohmann::json toJson() const;
    static EvidenceEpisode fromJson(const JsonReader& reader);

    bool operator==(const EvidenceEpisode&) const = default;
};

// One step of the work as the screens showed it.
struct ObservedWorkflowStep {
    std::string tool;
    std::string observation;
    std::vector<std::string> evidenceIDs; // in the model's order

    nlohmann::json toJson() const;
    static ObservedWorkflowStep fromJson(const JsonReader& reader);

    bool operator==(const ObservedWorkflowStep&) const = default;
};

// Why a suggestion is believed: the recurring pattern, the observed steps it
// rests on, and what still has to be verified.
struct WorkflowHypothesis {
    std::string pattern; // the rationale
    std::string confidence; // "possible" or "likely" once validated
    std::vector<ObservedWorkflowStep> observedSteps;
    std::vector<std::string> assumptions;
    std::vector<std::string> feasibilityChecks;
    std::string benefit;

    nlohmann::json toJson() const;
    static WorkflowHypothesis fromJson(const JsonReader& reader);

    bool operator==(const WorkflowHypothesis&) const = default;
};

// One suggested automation, identified by `id`. Callers that ask whether
// two suggestions are the same one compare ids; == asks whether two copies
// hold the same content.
struct Opportunity {
    std::string id;
    std::string title;
    std::string summary; // the manual work the automation would remove
    std::vector<std::string> tools;
    std::string trigger;
    std::vector<std::string> steps;
    // Set after construction by task memory, guide research, timing and the
    // review stages.
    std::optional<std::string> confirmedSetupRecipe{};
    std::optional<ResearchedSetup> researchedSetup{};
    std::optional<std::string> manualAction{};
    // Only ever filled by decoding; carried through unchanged.
    std::optional<std::string> presentationNote{};
    std::optional<std::vector<std::string>> quickSteps{};
    std::optional<std::vector<std::vector<std::string>>> automationChain{};
    std::optional<std::vector<WorkflowMapStep>> workflowMap{};
    std::optional<WorkflowManualTiming> manualTiming{};
    std::vector<std::string> evidenceIDs;
    std::string question;
    std::string caveat;
    // True when the suggestion asks the user where the work goes instead of
    // proposing an automation; absent means false.
    std::optional<bool> needsClarification{};
    std::optional<WorkflowGroup> workflow{};
    std::optional<WorkflowHypothesis> hypothesis{};
    std::optional<std::vector<EvidenceEpisode>> episodes{};
    std::string feedback; // "unreviewed", "useful" or "dismissed"

    // Only an explicit true counts.
    bool asksForClarification() const { return needsClarification.value_or(false); }

    // Every member, in declaration order, and so every member added later:
    // whoever keeps work keyed on a suggestion's content relies on that. The
    // nested records compare the same way, except the guide's requirements
    // snapshot and bindings, which compare texts as composed Unicode.
    bool operator==(const Opportunity&) const = default;
    // As ==, with the texts of its guides' requirements and bindings compared
    // byte for byte, so that identical values are written alike.
    static bool identical(const Opportunity& a, const Opportunity& b);

    nlohmann::json toJson() const;
    // `now` stands in for the preparation time of a stored guide that lacks one.
    static Opportunity fromJson(const JsonReader& reader, Date now);
};

// The suggestion for a workflow group whose destination is not established:
// it asks the user which tool receives the changes instead of proposing an
// automation. It carries the group's id, evidence and the group itself.
Opportunity clarificationOpportunity(const WorkflowGroup& group);

} // namespace skeinwell

// Lists of these are compiled once, in Opportunity.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::EvidenceEpisode>;
extern template class std::vector<skeinwell::ObservedWorkflowStep>;
extern template class std::vector<skeinwell::Opportunity>;
