#include "SkeinwellCore/Review/WorkflowReview.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view groupingParagraph = R"(WORKFLOW GROUPING: reconstruct business jobs before designing any automation.
Return a WorkflowReview, not automation suggestions. Input fragments describe tool usage, not
established workflows. Determine toolRoles FIRST: reference, destination, both, context or uncertain.
If separately labelled user context identifies where changes were made, use it to interpret the
destination role, explicitly recording 'confirmed by user' in the observation. Keep changeObserved
false unless screenshots themselves prove a change. User context is not a new observation ID.
Identify where a change/output is being prepared versus where supporting information is consulted.
Multiple reference tools may feed one destination. Do not turn a consulted source into another
destination merely because it has editable fields or publish buttons. A proposed destination can
be inferred without proof of completion; state that uncertainty rather than inventing observed writes.
Keep the task/outcome limited to the supported destination operation. If direction is unclear, frame
the job as a question about cross-referencing, not a bidirectional synchronization plan.
Treat fragments as fallible leads and verify roles against the actual screen chronology.
In candidateIDs use the exact input fragment IDs. Assign every fragment ID exactly once: to a group or discardedCandidates with a brief reason.
Candidates may contain invented actions: discard unsupported tasks rather than merging those
claims into a larger invented workflow. You may recover a task missed by extraction with [] candidateIDs.
Group around a shared business outcome and rule/transformation, NOT app pairs or broad subject matter.
Several reference sources feeding the same destination operation normally belong to ONE job.
Separate tasks sharing apps only when evidence supports genuinely different outcomes. For every
separate group explain that difference in distinctFromOtherGroups; use 'Only group' for a sole group.
Preserve multi-app chains, branches and human decisions within their job. Do not force every session
into one group or discard unusual work merely because it has no field mapping.
Read actual field labels and literal visible values, especially small categories, levels and statuses.
In fieldRelationships record source and destination labels/values with separate exact observation IDs.
Values must be short verbatim substrings from those screens, not guessed attributes or personal data.
The proposedRule is a hypothesis, NOT a witnessed transfer. Never infer sensitive attributes from
a name or appearance. Use [] when no concrete field relationship is visible. Other kinds of tasks
(drafting, reviews, calculations, creative handoffs) remain valid without fieldRelationships.
)";

constexpr std::string_view destinationResultParagraph = R"(Separately record EVERY supported destination result in requiredResults, including results whose
source is unknown. A destination Country tag and Discipline tag are two results even if only the
Discipline source is visible. Never replace a country with a city/location rule from earlier work.
Use kind tag, field, file, content or other; destinationTool is its actual receiving tool. field
names the destination label or output attribute; value is a short verbatim visible example (empty
if no literal is established). requirement briefly states the required effect, including observed
file naming/folder or content length/style criteria where relevant. Cite the screens establishing
that destination result, not a screen where an unselected option merely appears. These are observed
outputs or supported intended results, never new automation rules. Unknown sources stay unknown;
do not fabricate a fieldRelationship to complete a result. Every retained job needs at least one
supported result; discard a candidate with no established output instead of returning an empty set.
sourceInputs names current reference-tool fields that feed this result, with exact screen IDs.
Use this for a known column/content input when literal values are private or not useful. Its field
must be a visible label, not a guessed attribute or a label recalled from another workflow. Use []
if the source is unknown. A source containing City does not establish Country; preserve the actual
label. Files/content can cite their current source fields without inventing scalar field mappings.)";

constexpr std::string_view closingParagraph = R"(
Viewing an existing source does not establish updating that source or the need to automate write-back.
Existing integration/source labels may mean part of the job is already automated: do not re-propose
it without evidence of remaining manual work. Browser chrome/tab names alone do not establish steps.
For each group cite the actual work evidence, name the specific job and intended outcome, and give
a brief evidence-based grouping justification. Return zero groups when no useful hypothesis is supported.
Do not propose connectors, schedules, workflow implementation steps or time savings at this stage.)";

constexpr std::size_t maxNameLength = WorkflowResult::maximumNameLength;
constexpr std::size_t maxRequirementLength = WorkflowResult::maximumRequirementLength;
constexpr std::size_t maxEvidenceIDs = WorkflowResult::maximumEvidenceIDs;
constexpr std::size_t maxSourceInputs = WorkflowResult::maximumSourceInputs;
constexpr std::size_t maxRequiredResults = WorkflowGroup::maximumRequiredResults;

nlohmann::json inputSchema()
{
    using namespace JsonSchema;
    return object({
        {"tool", string(maxNameLength)},
        {"field", string(maxNameLength)},
        {"evidenceIDs", strings({.maxItems = maxEvidenceIDs})},
    });
}

nlohmann::json resultSchema()
{
    using namespace JsonSchema;
    return object({
        {"kind", enumeration(WorkflowResult::kinds)},
        {"destinationTool", string(maxNameLength)},
        {"field", string(maxNameLength)},
        {"value", string(maxNameLength)},
        {"requirement", string(maxRequirementLength)},
        {"evidenceIDs", strings({.maxItems = maxEvidenceIDs})},
        {"sourceInputs", array(inputSchema(), {.maxItems = maxSourceInputs})},
    });
}

nlohmann::json relationshipSchema()
{
    using namespace JsonSchema;
    return object({
        {"sourceField", string()},
        {"sourceValue", string()},
        {"sourceEvidenceIDs", strings()},
        {"destinationField", string()},
        {"destinationValue", string()},
        {"destinationEvidenceIDs", strings()},
        {"proposedRule", string()},
    });
}

// `unresolvedResults` is left out: validation fills it, the model never does.
nlohmann::json groupSchema()
{
    using namespace JsonSchema;
    return object({
        {"id", string()},
        {"candidateIDs", strings()},
        {"task", string()},
        {"outcome", string()},
        {"groupingReason", string()},
        {"distinctFromOtherGroups", string()},
        {"evidenceIDs", strings()},
        {"fieldRelationships", array(relationshipSchema())},
        {"requiredResults", array(resultSchema(), {.minItems = 1, .maxItems = maxRequiredResults})},
        {"toolRoles", array(ToolRole::schema())},
    });
}

nlohmann::json discardedCandidateSchema()
{
    using namespace JsonSchema;
    return object({
        {"candidateID", string()},
        {"reason", string()},
    });
}

} // namespace

nlohmann::json FieldRelationship::toJson() const
{
    return {
        {"sourceField", sourceField},
        {"sourceValue", sourceValue},
        {"sourceEvidenceIDs", sourceEvidenceIDs},
        {"destinationField", destinationField},
        {"destinationValue", destinationValue},
        {"destinationEvidenceIDs", destinationEvidenceIDs},
        {"proposedRule", proposedRule},
    };
}

FieldRelationship FieldRelationship::fromJson(const JsonReader& reader)
{
    return {
        .sourceField = reader.string("sourceField"),
        .sourceValue = reader.string("sourceValue"),
        .sourceEvidenceIDs = reader.strings("sourceEvidenceIDs"),
        .destinationField = reader.string("destinationField"),
        .destinationValue = reader.string("destinationValue"),
        .destinationEvidenceIDs = reader.strings("destinationEvidenceIDs"),
        .proposedRule = reader.string("proposedRule"),
    };
}

nlohmann::json WorkflowResult::Input::toJson() const
{
    return {{"tool", tool}, {"field", field}, {"evidenceIDs", evidenceIDs}};
}

WorkflowResult::Input WorkflowResult::Input::fromJson(const JsonReader& reader)
{
    return {
        .tool = reader.string("tool"),
        .field = reader.string("field"),
        .evidenceIDs = reader.strings("evidenceIDs"),
    };
}

nlohmann::json WorkflowResult::toJson() const
{
    nlohmann::json json = {
        {"kind", kind},
        {"destinationTool", destinationTool},
        {"field", field},
        {"value", value},
        {"requirement", requirement},
        {"evidenceIDs", evidenceIDs},
    };
    setIfPresent(json, "sourceInputs", sourceInputs);
    return json;
}

WorkflowResult WorkflowResult::fromJson(const JsonReader& reader)
{
    return {
        .kind = reader.string("kind"),
        .destinationTool = reader.string("destinationTool"),
        .field = reader.string("field"),
        .value = reader.string("value"),
        .requirement = reader.string("requirement"),
        .evidenceIDs = reader.strings("evidenceIDs"),
        .sourceInputs = reader.optionalObjects("sourceInputs", Input::fromJson),
    };
}

bool WorkflowGroup::hasDestination() const
{
    if (!toolRoles)
        return false;
    return std::any_of(toolRoles->begin(), toolRoles->end(),
        [](const ToolRole& tool) { return tool.role == "destination" || tool.role == "both"; });
}

nlohmann::json WorkflowGroup::toJson() const
{
    nlohmann::json json = {
        {"id", id},
        {"candidateIDs", candidateIDs},
        {"task", task},
        {"outcome", outcome},
        {"groupingReason", groupingReason},
        {"distinctFromOtherGroups", distinctFromOtherGroups},
        {"evidenceIDs", evidenceIDs},
        {"fieldRelationships", toJsonArray(fieldRelationships)},
    };
    setIfPresent(json, "requiredResults", requiredResults);
    setIfPresent(json, "unresolvedResults", unresolvedResults);
    setIfPresent(json, "toolRoles", toolRoles);
    return json;
}

WorkflowGroup WorkflowGroup::fromJson(const JsonReader& reader)
{
    return {
        .id = reader.string("id"),
        .candidateIDs = reader.strings("candidateIDs"),
        .task = reader.string("task"),
        .outcome = reader.string("outcome"),
        .groupingReason = reader.string("groupingReason"),
        .distinctFromOtherGroups = reader.string("distinctFromOtherGroups"),
        .evidenceIDs = reader.strings("evidenceIDs"),
        .fieldRelationships = reader.objects("fieldRelationships", FieldRelationship::fromJson),
        .requiredResults = reader.optionalObjects("requiredResults", WorkflowResult::fromJson),
        .unresolvedResults = reader.optionalStrings("unresolvedResults"),
        .toolRoles = reader.optionalObjects("toolRoles", ToolRole::fromJson),
    };
}

nlohmann::json WorkflowReview::DiscardedCandidate::toJson() const
{
    return {{"candidateID", candidateID}, {"reason", reason}};
}

WorkflowReview::DiscardedCandidate WorkflowReview::DiscardedCandidate::fromJson(const JsonReader& reader)
{
    return {.candidateID = reader.string("candidateID"), .reason = reader.string("reason")};
}

nlohmann::json WorkflowReview::schema()
{
    using namespace JsonSchema;
    return object({
        {"summary", string()},
        {"groups", array(groupSchema())},
        {"discardedCandidates", array(discardedCandidateSchema())},
    });
}

std::string_view WorkflowReview::instructions()
{
    static const std::string text =
        std::string(groupingParagraph) + std::string(destinationResultParagraph) + std::string(closingParagraph);
    return text;
}

std::string_view WorkflowReview::destinationResultInstructions() { return destinationResultParagraph; }

nlohmann::json WorkflowReview::toJson() const
{
    return {
        {"summary", summary},
        {"groups", toJsonArray(groups)},
        {"discardedCandidates", toJsonArray(discardedCandidates)},
    };
}

WorkflowReview WorkflowReview::fromJson(const JsonReader& reader)
{
    return {
        .summary = reader.string("summary"),
        .groups = reader.objects("groups", WorkflowGroup::fromJson),
        .discardedCandidates = reader.objects("discardedCandidates", DiscardedCandidate::fromJson),
    };
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::FieldRelationship>;
template class std::vector<skeinwell::WorkflowResult>;
template class std::vector<skeinwell::WorkflowResult::Input>;
