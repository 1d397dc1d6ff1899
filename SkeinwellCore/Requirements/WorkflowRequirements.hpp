#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;

// The redacted, deterministic requirements snapshot of one suggestion: what
// a setup guide for it has to honour. Every text from the screen or the
// model has passed `safe` before it is stored here, so a snapshot may be sent
// to the model and kept inside a saved guide.
//
// The type is also the namespace of the snapshot's text rules; `toolKey` is
// the one key with which the whole system compares tool names.
struct WorkflowRequirements {
    struct Tool {
        std::string name; // safe, canonical tool name
        // "reference", "destination", "both", "context" or "uncertain"
        std::string role;
        std::vector<std::string> visibleFields;

        nlohmann::json toJson() const;
        static Tool fromJson(const JsonReader& reader);
        friend bool operator==(const Tool&, const Tool&);
    };

    struct FieldMapping {
        std::string id; // digest of the mapping's identity
        std::string sourceField;
        std::string sourceValue;
        std::string destinationField;
        std::string destinationValue;
        std::string relationship;
        std::vector<std::string> sourceTools;
        std::vector<std::string> destinationTools;
        // Digest of the two literal values before redaction; written only when present.
        std::optional<std::string> literalValueHash;

        nlohmann::json toJson() const;
        static FieldMapping fromJson(const JsonReader& reader);
        friend bool operator==(const FieldMapping&, const FieldMapping&);
    };

    struct RequiredResult {
        struct SourceInput {
            std::string id;
            std::string tool;
            std::string field;
            std::vector<std::string> evidenceIDs; // empty for an owner-confirmed input
            // The confirmed business fact that established the input; absent for evidence.
            std::optional<std::string> confirmationID;

            nlohmann::json toJson() const;
            static SourceInput fromJson(const JsonReader& reader);
            friend bool operator==(const SourceInput&, const SourceInput&);
        };

        std::string id;
        std::string kind; // "tag", "field", "file", "content", "other", as the grouping gave it
        std::string destinationTool;
        std::string field;
        std::string value;
        std::string requirement;
        std::vector<std::string> evidenceIDs;
        std::vector<std::string> sourceMappingIDs;
        std::vector<SourceInput> sourceInputs;

        nlohmann::json toJson() const;
        static RequiredResult fromJson(const JsonReader& reader);
        friend bool operator==(const RequiredResult&, const RequiredResult&);
    };

    // The parts of a guide step that `providerTool` reads. Guide records sit
    // above this header, so callers pass their step's fields in through this
    // view; it borrows, and must not outlive, the step it was made from.
    struct ProviderStepFacts {
        std::string_view app;
        std::optional<std::string_view> providerApp;
        std::optional<std::string_view> targetKind; // absent: the step has no target
        std::span<const std::string> sourceURLs;
        std::span<const std::string> lines;
        std::span<const std::string> inputs;
        std::span<const std::string> outputs;
    };

    // 1: oldest stored form, read and fingerprinted, never built. 2: no
    // required results. 3: required and unresolved results are part of the
    // snapshot. 4: as 3, built with at least one confirmed business fact.
    std::int64_t snapshotVersion = 1;
    std::string accountScope; // hex SHA-256 of the history scope's identity, or empty
    std::string taskID;
    std::string task;
    std::string outcome;
    std::string manualWork;
    std::string earlierProposalTrigger; // advisory only
    std::vector<Tool> tools;
    std::vector<FieldMapping> fieldMappings;
    std::vector<RequiredResult> requiredResults; // in JSON from version 3 on
    std::vector<std::string> unresolvedResults;  // in JSON from version 3 on
    std::vector<std::string> uncertainties;
    std::string userContext;
    std::string userContextHash; // digest of compact(userContext) before `safe`
    bool needsClarification = false;

    // Every key, except required and unresolved results before version 3.
    nlohmann::json toJson() const;
    // Tolerant of older snapshots: missing later keys take their defaults.
    static WorkflowRequirements fromJson(const JsonReader& reader);
    // Field by field; texts compare as canonically composed Unicode.
    friend bool operator==(const WorkflowRequirements&, const WorkflowRequirements&);
    // As ==, with texts compared byte for byte: what values derived from a
    // snapshot's bytes, such as its fingerprints, may be kept under.
    static bool identical(const WorkflowRequirements& a, const WorkflowRequirements& b);

    // --- Text rules of the snapshot. None of them fails.

    // Lower-cased, white-space runs collapsed to one space, trimmed.
    static std::string normalized(std::string_view text);
    // As `normalized`, keeping letter case.
    static std::string compact(std::string_view text);
    // Lowercase hex SHA-256 of the UTF-8 text.
    static std::string digest(std::string_view text);
    // Redacted (without a key), then every lower-case web address up to the
    // next white space becomes "[URL]" and every home-folder path
    // ("/Users/…", "/home/…", "/root/…") up to the next white space becomes
    // "[LOCAL PATH]" wherever it stands, except "/home/" and "/root/" in the
    // path of an address without its scheme ("acme.com/home/pricing");
    // case-sensitive, not trimmed. A placeholder is never cut.
    static std::string masked(std::string_view text);
    // `masked`, trimmed.
    static std::string safe(std::string_view text);
    // Without empty entries and without two entries of the same normalised
    // form (the smallest spelling wins), ordered by normalised form.
    static std::vector<std::string> unique(std::span<const std::string> texts);
    // The words of a field label, without "tag"/"tags": 'Contact Tags' and
    // 'contact' mean the same field.
    static std::string fieldMeaning(std::string_view label);
    // The canonical key of a tool name: two names are the same tool exactly
    // when their keys are equal.
    static std::string toolKey(std::string_view name);
    // The key of the oldest stored form (fewer alias groups); legacy
    // fingerprint only.
    static std::string legacyToolKey(std::string_view name);
    // Whole-word mention: the needle occurs with no letter or digit touching
    // either end. `literal` keeps letter case; otherwise case is ignored.
    static bool contains(std::string_view needle, std::string_view haystack, bool literal);
    // The tool a generic webhook or HTTP step really serves: the step's
    // provider app when its sources and text back it up, otherwise none.
    static std::optional<std::string> providerTool(const ProviderStepFacts& step, std::string_view platform);
};

// The placement of one field mapping in a guide.
struct WorkflowRequirementBinding {
    std::string mappingID;
    std::int64_t fromStep = 0; // 0-based step that reads the source field
    std::int64_t toStep = 0;   // 0-based step that writes the destination field
    std::string instruction;

    nlohmann::json toJson() const;
    static WorkflowRequirementBinding fromJson(const JsonReader& reader);
    // Texts compare as canonically composed Unicode, byte for byte in
    // `identical`, as in the snapshot.
    friend bool operator==(const WorkflowRequirementBinding&, const WorkflowRequirementBinding&);
    static bool identical(const WorkflowRequirementBinding& a, const WorkflowRequirementBinding& b);
};

// The placement of one required result in a guide.
struct WorkflowResultBinding {
    std::string resultID;
    std::int64_t toStep = 0; // 0-based step that produces the result
    std::string instruction;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<std::string> sourceMappingIDs;
    std::vector<std::string> sourceInputIDs;

    nlohmann::json toJson() const;
    static WorkflowResultBinding fromJson(const JsonReader& reader);
    // Texts compare as canonically composed Unicode, byte for byte in
    // `identical`, as in the snapshot.
    friend bool operator==(const WorkflowResultBinding&, const WorkflowResultBinding&);
    static bool identical(const WorkflowResultBinding& a, const WorkflowResultBinding& b);
};

} // namespace skeinwell

// Lists of these are compiled once, in WorkflowRequirements.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::WorkflowRequirements::Tool>;
extern template class std::vector<skeinwell::WorkflowRequirements::RequiredResult>;
extern template class std::vector<skeinwell::WorkflowRequirements::RequiredResult::SourceInput>;
extern template class std::vector<skeinwell::WorkflowRequirements::FieldMapping>;
extern template class std::vector<skeinwell::WorkflowRequirementBinding>;
extern template class std::vector<skeinwell::WorkflowResultBinding>;
