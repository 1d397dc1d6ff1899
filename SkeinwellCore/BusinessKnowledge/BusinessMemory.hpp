#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/BusinessKnowledge/BusinessFact.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

class JsonReader;
struct Activity;

// Everything the owner has told the system about their business, per history
// scope: free-text notes (into which answered setup questions are written)
// and structured facts. A value: every operation returns a new memory or
// throws an AnalysisError with a sentence for the owner, and a thrown error
// leaves the receiver as it was. A fact that must not be learned (a
// forgotten hint, an unconfirmed fact against a confirmed one) is refused
// silently: the memory comes back unchanged.
struct BusinessMemory {
    static constexpr std::size_t maximumNotesCharacters = 6000;
    static constexpr std::size_t maximumFacts = 512; // before replaced facts are dropped

    // Markers in BusinessFact::supersededByID.
    static constexpr std::string_view ownerNoteEdit = "owner-note-edit";
    static constexpr std::string_view ownerForgotten = "owner-forgotten";
    static constexpr std::string_view ownerAnswerChanged = "owner-answer-changed";

    // The sentences of the thrown errors, shown unchanged.
    static constexpr std::string_view notesTooLong = "Keep business knowledge under 6,000 characters.";
    static constexpr std::string_view answerMissing = "Add a short answer before continuing.";
    static constexpr std::string_view factShapeInvalid = "Keep this business fact short and give it a source.";
    static constexpr std::string_view factKindsMixed = "Keep business facts and workflow answers separate.";
    static constexpr std::string_view bindingUnlinked = "Keep this confirmation linked to its workflow.";

    // Supplies the id of a new fact; empty means a lower-case random UUID.
    using FactIDSource = std::function<std::string()>;

    // The part of the memory that concerns one workflow and its tools.
    struct Context {
        // Statements describing the workflow's tools and their data, from the
        // notes and from confirmed facts; no repeats.
        std::vector<std::string> supportingFacts;
        // Answer paragraphs from the notes, then "Question: …" / "Your
        // answer: …" pairs of confirmed answer facts.
        std::vector<std::string> workflowAnswers;
        // Examples, history, instructions, hedged or unconnected statements
        // about the tools, and tentative hints; no repeats.
        std::vector<std::string> historicalNotes;
        // Relevant confirmed rules, then the workflow's answers without a
        // binding, then the facts with a binding.
        std::vector<BusinessFact> confirmedFacts;

        // The prompt block of the requirements snapshot and guide brief;
        // empty when there are neither supporting facts nor answers.
        std::string requirementsContext() const;

        static constexpr std::string_view supportingHeader =
            "Business/schema context (supporting facts only; do not replace the selected task's outcomes):";
        static constexpr std::string_view answersHeader = "Owner's answers for this workflow only:";
        static constexpr std::string_view hintPrefix = "Unconfirmed observation: ";
    };

    static constexpr std::size_t recognitionContextBytes = 3500;

    std::string notes{};
    Date updatedAt{};
    // Insertion order, replaced facts included. Absent and empty read alike.
    std::optional<std::vector<BusinessFact>> facts{};

    // The notes trimmed; throws when longer than 6,000 characters.
    static std::string checked(std::string_view notes);

    // The fact checked, cleaned and merged in: seen again, replacing facts of
    // the same meaning, or refused.
    BusinessMemory recording(const BusinessFact& fact, const FactIDSource& newFactID = {}) const;
    // The answer written into the notes (replacing the paragraph of the same
    // question for the workflow) and recorded as a fact stamped `now`. With
    // `allowLedgerOnly`, an answer that does not fit the notes is kept only
    // as a fact.
    BusinessMemory adding(std::string_view question, std::string_view answer, std::string_view workflowID,
        const std::optional<std::string>& accountScope, bool allowLedgerOnly, Date now,
        const FactIDSource& newFactID = {}) const;
    // The owner's edited notes; answer facts whose paragraph is gone or
    // changed are superseded, or every fact is dropped with `clearFacts`.
    BusinessMemory replacingNotes(std::string_view notes, bool clearFacts, Date now) const;
    // Deleted observations no longer support any fact; an observed hint left
    // without evidence goes.
    BusinessMemory removingEvidenceIDs(const std::set<std::string>& ids) const;
    // Workflow ids renamed after tasks were merged, following chains;
    // cycles and malformed targets leave an id as it was.
    BusinessMemory remappingWorkflowIDs(const std::map<std::string, std::string>& renames) const;

    // What concerns one workflow (empty id for none), its tools and the
    // history scope.
    Context scopedContext(std::string_view workflowID, std::span<const std::string> tools,
        const std::optional<std::string>& accountScope) const;
    // Redacted supporting statements about the tools of the reviewed
    // observations, at most 3,500 UTF-8 bytes.
    std::string recognitionContext(std::span<const Activity> entries, const std::string& accountScope) const;
    // The notes-only selection: the workflow's answer paragraphs and the
    // paragraphs that name one of the tools.
    std::string context(std::string_view workflowID, std::span<const std::string> tools) const;

    nlohmann::json toJson() const;
    // Strict; a fact that fails makes the whole memory fail.
    static BusinessMemory fromJson(const JsonReader& reader);
    friend bool operator==(const BusinessMemory&, const BusinessMemory&) = default;

private:
    struct Statement;
    std::vector<const BusinessFact*> applicableFacts(
        std::string_view workflowID, const std::optional<std::string>& accountScope) const;
    static bool isSupportingStatement(std::string_view text);
    static std::vector<std::string> unique(const std::vector<std::string>& texts);
};

} // namespace skeinwell
