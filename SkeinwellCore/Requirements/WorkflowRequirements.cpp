#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// Snapshots are compared across builds and stored copies: the same text may
// arrive precomposed once and decomposed another time, and must still count
// as equal.
bool sameText(std::string_view a, std::string_view b) { return a == b || Text::nfc(a) == Text::nfc(b); }

bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return sameText(x, y); });
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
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

bool operator==(const WorkflowRequirements::Tool& a, const WorkflowRequirements::Tool& b)
{
    return sameText(a.name, b.name) && sameText(a.role, b.role) && sameTexts(a.visibleFields, b.visibleFields);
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

bool operator==(const WorkflowRequirements::FieldMapping& a, const WorkflowRequirements::FieldMapping& b)
{
    return sameText(a.id, b.id) && sameText(a.sourceField, b.sourceField) && sameText(a.sourceValue, b.sourceValue)
        && sameText(a.destinationField, b.destinationField) && sameText(a.destinationValue, b.destinationValue)
        && sameText(a.relationship, b.relationship) && sameTexts(a.sourceTools, b.sourceTools)
        && sameTexts(a.destinationTools, b.destinationTools) && sameOptionalText(a.literalValueHash, b.literalValueHash);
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

bool operator==(const WorkflowRequirements::RequiredResult::SourceInput& a,
                const WorkflowRequirements::RequiredResult::SourceInput& b)
{
    return sameText(a.id, b.id) && sameText(a.tool, b.tool) && sameText(a.field, b.field)
        && sameTexts(a.evidenceIDs, b.evidenceIDs) && sameOptionalText(a.confirmationID, b.confirmationID);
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

bool operator==(const WorkflowRequirements::RequiredResult& a, const WorkflowRequirements::RequiredResult& b)
{
    return sameText(a.id, b.id) && sameText(a.kind, b.kind) && sameText(a.destinationTool, b.destinationTool)
        && sameText(a.field, b.field) && sameText(a.value, b.value) && sameText(a.requirement, b.requirement)
        && sameTexts(a.evidenceIDs, b.evidenceIDs) && sameTexts(a.sourceMappingIDs, b.sourceMappingIDs)
        && a.sourceInputs == b.sourceInputs;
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

bool operator==(const WorkflowRequirements& a, const WorkflowRequirements& b)
{
    return a.snapshotVersion == b.snapshotVersion && sameText(a.accountScope, b.accountScope)
        && sameText(a.taskID, b.taskID) && sameText(a.task, b.task) && sameText(a.outcome, b.outcome)
        && sameText(a.manualWork, b.manualWork) && sameText(a.earlierProposalTrigger, b.earlierProposalTrigger)
        && a.tools == b.tools && a.fieldMappings == b.fieldMappings && a.requiredResults == b.requiredResults
        && sameTexts(a.unresolvedResults, b.unresolvedResults) && sameTexts(a.uncertainties, b.uncertainties)
        && sameText(a.userContext, b.userContext) && sameText(a.userContextHash, b.userContextHash)
        && a.needsClarification == b.needsClarification;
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

bool operator==(const WorkflowRequirementBinding& a, const WorkflowRequirementBinding& b)
{
    return sameText(a.mappingID, b.mappingID) && a.fromStep == b.fromStep && a.toStep == b.toStep
        && sameText(a.instruction, b.instruction);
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

bool operator==(const WorkflowResultBinding& a, const WorkflowResultBinding& b)
{
    return sameText(a.resultID, b.resultID) && a.toStep == b.toStep && sameText(a.instruction, b.instruction)
        && sameTexts(a.inputs, b.inputs) && sameTexts(a.outputs, b.outputs)
        && sameTexts(a.sourceMappingIDs, b.sourceMappingIDs) && sameTexts(a.sourceInputIDs, b.sourceInputIDs);
}

} // namespace skeinwell
