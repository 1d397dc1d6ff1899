#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

class JsonReader;

// One remembered piece of the owner's business knowledge: a schema field, a
// record link, a business rule, an answer given for one workflow, or a
// tentative hint learned from a field label seen on screen. Facts are values;
// every change builds a new one (see BusinessMemory).
struct BusinessFact {
    enum class Kind { schemaField, recordLink, businessRule, workflowAnswer, observationHint };
    enum class Source { ownerConfirmation, workflowAnswer, observedSchema };
    enum class Status { confirmed, tentative, superseded };

    // Where a destination field's value comes from, as an owner's answer
    // states it.
    struct InputBinding {
        std::string resultID; // the required result of the requirements snapshot
        std::string destinationTool;
        std::string destinationField;
        std::string sourceTool;
        std::string sourceField;

        nlohmann::json toJson() const;
        static InputBinding fromJson(const JsonReader& reader);
        friend bool operator==(const InputBinding&, const InputBinding&) = default;
    };

    std::string id{};  // new facts: a lower-case random UUID
    std::string key{}; // what the fact is about; facts of one meaning share it
    Kind kind = Kind::businessRule;
    std::string statement{};
    std::vector<std::string> tools{};
    std::optional<std::string> workflowID{};   // the suggestion the fact belongs to
    std::optional<std::string> accountScope{}; // the history scope it was learned in
    Source source = Source::ownerConfirmation;
    std::string sourceReference{}; // where it came from, in words
    std::vector<std::string> evidenceIDs{};
    Date createdAt{};
    Date lastConfirmedAt{}; // set it to createdAt for a new fact
    Status status = Status::confirmed;
    // The fact that replaced this one, or a marker such as "owner-forgotten".
    std::optional<std::string> supersededByID{};
    std::optional<InputBinding> inputBinding{};
    // False for an answer kept only as a fact, not written into the notes.
    std::optional<bool> mirroredInNotes{};

    // Whether the owner stated or confirmed this fact: tentative, replaced and
    // observed facts never count; a workflow answer only when tied to a
    // workflow; anything else only when the owner named at least one tool.
    bool isOwnerConfirmed() const;
    // Digest of what the fact means, independent of its id, dates, evidence
    // and of the order, case and spacing of its tool names. Stored by callers:
    // its lines and their order are fixed forever.
    std::string semanticFingerprint() const;

    // Trimmed, lower-cased, inner white space collapsed to one space;
    // punctuation stays.
    static std::string normalized(std::string_view text);
    // Lowercase hex SHA-256 of the UTF-8 text.
    static std::string digest(std::string_view text);
    // "answer-" and the digest of the normalised question.
    static std::string questionKey(std::string_view question);

    // Absent optionals are not written.
    nlohmann::json toJson() const;
    // Strict: required keys must be present, null reads as absent, an
    // unknown raw value fails; the first bad key in field order is named.
    static BusinessFact fromJson(const JsonReader& reader);
    friend bool operator==(const BusinessFact&, const BusinessFact&) = default;
};

std::string_view rawValue(BusinessFact::Kind kind);
std::string_view rawValue(BusinessFact::Source source);
std::string_view rawValue(BusinessFact::Status status);

} // namespace skeinwell

// Lists of these are compiled once, in BusinessFact.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::BusinessFact>;
