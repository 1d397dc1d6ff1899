#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// How a comparison takes texts. Snapshots are compared across builds and
// stored copies: the same text may arrive precomposed once and decomposed
// another time, and must still count as equal (==). Whoever keeps values
// derived from a snapshot's bytes compares them byte for byte (`identical`).
struct TextComparison {
    bool composed = true;

    bool text(std::string_view a, std::string_view b) const
    {
        return a == b || (composed && Text::nfc(a) == Text::nfc(b));
    }

    bool texts(const std::vector<std::string>& a, const std::vector<std::string>& b) const
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [this](const std::string& x, const std::string& y) { return text(x, y); });
    }

    bool optionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) const
    {
        return a.has_value() == b.has_value() && (!a || text(*a, *b));
    }
};

constexpr TextComparison asComposed{true};
constexpr TextComparison byteForByte{false};

// Each record's fields are listed once, for both ways of comparing texts.
bool sameRecord(const WorkflowRequirements::Tool& a, const WorkflowRequirements::Tool& b, TextComparison same);
bool sameRecord(const WorkflowRequirements::FieldMapping& a, const WorkflowRequirements::FieldMapping& b,
    TextComparison same);
bool sameRecord(const WorkflowRequirements::RequiredResult::SourceInput& a,
    const WorkflowRequirements::RequiredResult::SourceInput& b, TextComparison same);
bool sameRecord(
    const WorkflowRequirements::RequiredResult& a, const WorkflowRequirements::RequiredResult& b, TextComparison same);
bool sameRecord(const WorkflowRequirements& a, const WorkflowRequirements& b, TextComparison same);

template <class Record>
bool sameRecords(const std::vector<Record>& a, const std::vector<Record>& b, TextComparison same)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [same](const Record& x, const Record& y) { return sameRecord(x, y, same); });
}

// Snapshots written before required results existed stop at version 2's
// keys; writing both lists only from version 3 on keeps their stored form
// and fingerprints unchanged.
constexpr std::int64_t firstVersionWithResults = 3;

} // namespace

// --- Tool

nlohmann::json WorkflowRequirements::Tool::toJson() const
{
    return {{"name", name}, {"role", role}, {"visibleFields", visibleFields}};
}

WorkflowRequirements::Tool WorkflowRequirements::Tool::fromJson(const JsonReader& reader)
{
    return {reader.string("name"), reader.string("role"), reader.strings("visibleFields")};
}

namespace {

bool sameRecord(const WorkflowRequirements::Tool& a, const WorkflowRequirements::Tool& b, TextComparison same)
{
    return same.text(a.name, b.name) && same.text(a.role, b.role) && same.texts(a.visibleFields, b.visibleFields);
}

} // namespace

bool operator==(const WorkflowRequirements::Tool& a, const WorkflowRequirements::Tool& b)
{
    return sameRecord(a, b, asComposed);
}

// --- FieldMapping

nlohmann::json WorkflowRequirements::FieldMapping::toJson() const
{
    nlohmann::json json = {
        {"id", id},
        {"sourceField", sourceField},
        {"sourceValue", sourceValue},
        {"destinationField", destinationField},
        {"destinationValue", destinationValue},
        {"relationship", relationship},
        {"sourceTools", sourceTools},
        {"destinationTools", destinationTools},
    };
    setIfPresent(json, "literalValueHash", literalValueHash);
    return json;
}

WorkflowRequirements::FieldMapping WorkflowRequirements::FieldMapping::fromJson(const JsonReader& reader)
{
    return {
        reader.string("id"),
        reader.string("sourceField"),
        reader.string("sourceValue"),
        reader.string("destinationField"),
        reader.string("destinationValue"),
        reader.string("relationship"),
        reader.strings("sourceTools"),
        reader.strings("destinationTools"),
        reader.optionalString("literalValueHash"),
    };
}

namespace {

bool sameRecord(const WorkflowRequirements::FieldMapping& a, const WorkflowRequirements::FieldMapping& b,
    TextComparison same)
{
    return same.text(a.id, b.id) && same.text(a.sourceField, b.sourceField)
        && same.text(a.sourceValue, b.sourceValue) && same.text(a.destinationField, b.destinationField)
        && same.text(a.destinationValue, b.destinationValue) && same.text(a.relationship, b.relationship)
        && same.texts(a.sourceTools, b.sourceTools) && same.texts(a.destinationTools, b.destinationTools)
        && same.optionalText(a.literalValueHash, b.literalValueHash);
}

} // namespace

bool operator==(const WorkflowRequirements::FieldMapping& a, const WorkflowRequirements::FieldMapping& b)
{
    return sameRecord(a, b, asComposed);
}

// --- RequiredResult.SourceInput

nlohmann::json WorkflowRequirements::RequiredResult::SourceInput::toJson() const
{
    nlohmann::json json = {{"id", id}, {"tool", tool}, {"field", field}, {"evidenceIDs", evidenceIDs}};
    setIfPresent(json, "confirmationID", confirmationID);
    return json;
}

WorkflowRequirements::RequiredResult::SourceInput
WorkflowRequirements::RequiredResult::SourceInput::fromJson(const JsonReader& reader)
{
    return {reader.string("id"), reader.string("tool"), reader.string("field"), reader.strings("evidenceIDs"),
            reader.optionalString("confirmationID")};
}

namespace {

bool sameRecord(const WorkflowRequirements::RequiredResult::SourceInput& a,
    const WorkflowRequirements::RequiredResult::SourceInput& b, TextComparison same)
{
    return same.text(a.id, b.id) && same.text(a.tool, b.tool) && same.text(a.field, b.field)
        && same.texts(a.evidenceIDs, b.evidenceIDs) && same.optionalText(a.confirmationID, b.confirmationID);
}

} // namespace

bool operator==(const WorkflowRequirements::RequiredResult::SourceInput& a,
                const WorkflowRequirements::RequiredResult::SourceInput& b)
{
    return sameRecord(a, b, asComposed);
}

// --- RequiredResult

nlohmann::json WorkflowRequirements::RequiredResult::toJson() const
{
    return {
        {"id", id},
        {"kind", kind},
        {"destinationTool", destinationTool},
        {"field", field},
        {"value", value},
        {"requirement", requirement},
        {"evidenceIDs", evidenceIDs},
        {"sourceMappingIDs", sourceMappingIDs},
        {"sourceInputs", toJsonArray(sourceInputs)},
    };
}

WorkflowRequirements::RequiredResult WorkflowRequirements::RequiredResult::fromJson(const JsonReader& reader)
{
    return {
        reader.string("id"),
        reader.string("kind"),
        reader.string("destinationTool"),
        reader.string("field"),
        reader.string("value"),
        reader.string("requirement"),
        reader.strings("evidenceIDs"),
        reader.strings("sourceMappingIDs"),
        reader.objects("sourceInputs", SourceInput::fromJson),
    };
}

namespace {

bool sameRecord(
    const WorkflowRequirements::RequiredResult& a, const WorkflowRequirements::RequiredResult& b, TextComparison same)
{
    return same.text(a.id, b.id) && same.text(a.kind, b.kind) && same.text(a.destinationTool, b.destinationTool)
        && same.text(a.field, b.field) && same.text(a.value, b.value) && same.text(a.requirement, b.requirement)
        && same.texts(a.evidenceIDs, b.evidenceIDs) && same.texts(a.sourceMappingIDs, b.sourceMappingIDs)
        && sameRecords(a.sourceInputs, b.sourceInputs, same);
}

} // namespace

bool operator==(const WorkflowRequirements::RequiredResult& a, const WorkflowRequirements::RequiredResult& b)
{
    return sameRecord(a, b, asComposed);
}

// --- WorkflowRequirements

nlohmann::json WorkflowRequirements::toJson() const
{
    nlohmann::json json = {
        {"snapshotVersion", snapshotVersion},
        {"accountScope", accountScope},
        {"taskID", taskID},
        {"task", task},
        {"outcome", outcome},
        {"manualWork", manualWork},
        {"earlierProposalTrigger", earlierProposalTrigger},
        {"tools", toJsonArray(tools)},
        {"fieldMappings", toJsonArray(fieldMappings)},
        {"uncertainties", uncertainties},
        {"userContext", userContext},
        {"userContextHash", userContextHash},
        {"needsClarification", needsClarification},
    };
    if (snapshotVersion >= firstVersionWithResults) {
        json["requiredResults"] = toJsonArray(requiredResults);
        json["unresolvedResults"] = unresolvedResults;
    }
    return json;
}

WorkflowRequirements WorkflowRequirements::fromJson(const JsonReader& reader)
{
    WorkflowRequirements requirements;
    requirements.snapshotVersion = reader.optionalInteger("snapshotVersion").value_or(1);
    requirements.accountScope = reader.string("accountScope");
    requirements.taskID = reader.string("taskID");
    requirements.task = reader.string("task");
    requirements.outcome = reader.string("outcome");
    requirements.manualWork = reader.optionalString("manualWork").value_or(requirements.task);
    requirements.earlierProposalTrigger = reader.optionalString("earlierProposalTrigger").value_or("");
    requirements.tools = reader.objects("tools", Tool::fromJson);
    requirements.fieldMappings = reader.objects("fieldMappings", FieldMapping::fromJson);
    requirements.requiredResults = reader.optionalObjects("requiredResults", RequiredResult::fromJson).value_or(std::vector<RequiredResult>{});
    requirements.unresolvedResults = reader.optionalStrings("unresolvedResults").value_or(std::vector<std::string>{});
    requirements.uncertainties = reader.optionalStrings("uncertainties").value_or(std::vector<std::string>{});
    requirements.userContext = reader.optionalString("userContext").value_or("");
    requirements.userContextHash =
        reader.optionalString("userContextHash").value_or(digest(compact(requirements.userContext)));
    requirements.needsClarification = reader.optionalBoolean("needsClarification").value_or(false);
    return requirements;
}

namespace {

bool sameRecord(const WorkflowRequirements& a, const WorkflowRequirements& b, TextComparison same)
{
    return a.snapshotVersion == b.snapshotVersion && same.text(a.accountScope, b.accountScope)
        && same.text(a.taskID, b.taskID) && same.text(a.task, b.task) && same.text(a.outcome, b.outcome)
        && same.text(a.manualWork, b.manualWork) && same.text(a.earlierProposalTrigger, b.earlierProposalTrigger)
        && sameRecords(a.tools, b.tools, same) && sameRecords(a.fieldMappings, b.fieldMappings, same)
        && sameRecords(a.requiredResults, b.requiredResults, same)
        && same.texts(a.unresolvedResults, b.unresolvedResults) && same.texts(a.uncertainties, b.uncertainties)
        && same.text(a.userContext, b.userContext) && same.text(a.userContextHash, b.userContextHash)
        && a.needsClarification == b.needsClarification;
}

} // namespace

bool operator==(const WorkflowRequirements& a, const WorkflowRequirements& b)
{
    return sameRecord(a, b, asComposed);
}

bool WorkflowRequirements::identical(const WorkflowRequirements& a, const WorkflowRequirements& b)
{
    return sameRecord(a, b, byteForByte);
}

// --- Guide bindings

nlohmann::json WorkflowRequirementBinding::toJson() const
{
    return {{"mappingID", mappingID}, {"fromStep", fromStep}, {"toStep", toStep}, {"instruction", instruction}};
}

WorkflowRequirementBinding WorkflowRequirementBinding::fromJson(const JsonReader& reader)
{
    return {reader.string("mappingID"), reader.integer("fromStep"), reader.integer("toStep"),
            reader.string("instruction")};
}

namespace {

bool sameRecord(const WorkflowRequirementBinding& a, const WorkflowRequirementBinding& b, TextComparison same)
{
    return same.text(a.mappingID, b.mappingID) && a.fromStep == b.fromStep && a.toStep == b.toStep
        && same.text(a.instruction, b.instruction);
}

} // namespace

bool operator==(const WorkflowRequirementBinding& a, const WorkflowRequirementBinding& b)
{
    return sameRecord(a, b, asComposed);
}

bool WorkflowRequirementBinding::identical(const WorkflowRequirementBinding& a, const WorkflowRequirementBinding& b)
{
    return sameRecord(a, b, byteForByte);
}

nlohmann::json WorkflowResultBinding::toJson() const
{
    return {
        {"resultID", resultID},
        {"toStep", toStep},
        {"instruction", instruction},
        {"inputs", inputs},
        {"outputs", outputs},
        {"sourceMappingIDs", sourceMappingIDs},
        {"sourceInputIDs", sourceInputIDs},
    };
}

WorkflowResultBinding WorkflowResultBinding::fromJson(const JsonReader& reader)
{
    return {
        reader.string("resultID"),
        reader.integer("toStep"),
        reader.string("instruction"),
        reader.strings("inputs"),
        reader.strings("outputs"),
        reader.strings("sourceMappingIDs"),
        reader.strings("sourceInputIDs"),
    };
}

namespace {

bool sameRecord(const WorkflowResultBinding& a, const WorkflowResultBinding& b, TextComparison same)
{
    return same.text(a.resultID, b.resultID) && a.toStep == b.toStep && same.text(a.instruction, b.instruction)
        && same.texts(a.inputs, b.inputs) && same.texts(a.outputs, b.outputs)
        && same.texts(a.sourceMappingIDs, b.sourceMappingIDs) && same.texts(a.sourceInputIDs, b.sourceInputIDs);
}

} // namespace

bool operator==(const WorkflowResultBinding& a, const WorkflowResultBinding& b)
{
    return sameRecord(a, b, asComposed);
}

bool WorkflowResultBinding::identical(const WorkflowResultBinding& a, const WorkflowResultBinding& b)
{
    return sameRecord(a, b, byteForByte);
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::WorkflowRequirements::Tool>;
template class std::vector<skeinwell::WorkflowRequirements::RequiredResult>;
template class std::vector<skeinwell::WorkflowRequirements::RequiredResult::SourceInput>;
template class std::vector<skeinwell::WorkflowRequirements::FieldMapping>;
template class std::vector<skeinwell::WorkflowRequirementBinding>;
template class std::vector<skeinwell::WorkflowResultBinding>;
