#include "SkeinwellCore/Review/Opportunity.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Identical.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// A list of lists of texts, which JsonReader has no reader of its own for;
// the same strictness as every other key: null reads as absent, anything
// else must be an array of arrays of strings.
std::optional<std::vector<std::vector<std::string>>> optionalStringLists(const JsonReader& reader, std::string_view key)
{
    if (!reader.has(key))
        return std::nullopt;
    const nlohmann::json& lists = reader.json().at(key);
    if (!lists.is_array())
        reader.fail(key, "expected an array");
    std::vector<std::vector<std::string>> out;
    out.reserve(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::string element = std::string(key) + "[" + std::to_string(i) + "]";
        if (!lists[i].is_array())
            reader.fail(element, "expected an array");
        std::vector<std::string>& texts = out.emplace_back();
        for (std::size_t j = 0; j < lists[i].size(); ++j) {
            const std::string path
                = (reader.path().empty() ? "" : reader.path() + ".") + element + "[" + std::to_string(j) + "]";
            texts.push_back(JsonReader::stringValue(lists[i][j], path));
        }
    }
    return out;
}

// Distinct texts in ascending code-point order. Compared precomposed, so
// neither the order nor what counts as one tool depends on how an accent was
// typed: of several spellings of one name the first given is kept. UTF-8
// byte order is code-point order.
std::vector<std::string> distinctInCodePointOrder(const std::vector<std::string>& texts)
{
    struct Spelling {
        std::string composed;
        const std::string* given;
    };
    std::vector<Spelling> spellings;
    spellings.reserve(texts.size());
    for (const std::string& text : texts)
        spellings.push_back({Text::nfc(text), &text});
    std::stable_sort(spellings.begin(), spellings.end(),
        [](const Spelling& a, const Spelling& b) { return a.composed < b.composed; });
    const auto last = std::unique(spellings.begin(), spellings.end(),
        [](const Spelling& a, const Spelling& b) { return a.composed == b.composed; });
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(last - spellings.begin()));
    for (auto it = spellings.begin(); it != last; ++it)
        out.push_back(*it->given);
    return out;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty())
            out += separator;
        out += text;
    }
    return out;
}

// The tools come from the group's tool roles; a group without any still
// gets a readable sentence instead of an empty list.
std::string clarificationSummary(const std::vector<std::string>& tools)
{
    const std::string across = tools.empty() ? "several tools" : joined(tools, ", ");
    return "You appear to be checking information across " + across
        + ". The saved screens do not establish which tool receives the updates, so an automation plan would be "
          "premature.";
}

WorkflowHypothesis clarificationHypothesis(const std::vector<ToolRole>& toolRoles)
{
    WorkflowHypothesis hypothesis{
        .pattern = "Related information appears across these tools, but the direction of the work remains uncertain.",
        .confidence = "possible",
        .observedSteps = {},
        .assumptions = {"These observations may belong to one cross-referencing task; confirm the destination "
                        "before designing an automation."},
        .feasibilityChecks = {"First establish the intended destination and rule."},
        .benefit = "If this is repeated cross-referencing, matching the records and preparing the destination "
                   "update may reduce manual checking.",
    };
    for (const ToolRole& role : toolRoles)
        hypothesis.observedSteps.push_back({role.tool, role.observation, role.evidenceIDs});
    return hypothesis;
}

} // namespace

nlohmann::json EvidenceEpisode::toJson() const { return {{"sourceID", sourceID}, {"destinationID", destinationID}}; }

EvidenceEpisode EvidenceEpisode::fromJson(const JsonReader& reader)
{
    return {.sourceID = reader.string("sourceID"), .destinationID = reader.string("destinationID")};
}

nlohmann::json ObservedWorkflowStep::toJson() const
{
    return {{"tool", tool}, {"observation", observation}, {"evidenceIDs", evidenceIDs}};
}

ObservedWorkflowStep ObservedWorkflowStep::fromJson(const JsonReader& reader)
{
    return {
        .tool = reader.string("tool"),
        .observation = reader.string("observation"),
        .evidenceIDs = reader.strings("evidenceIDs"),
    };
}

nlohmann::json WorkflowHypothesis::toJson() const
{
    return {
        {"pattern", pattern},
        {"confidence", confidence},
        {"observedSteps", toJsonArray(observedSteps)},
        {"assumptions", assumptions},
        {"feasibilityChecks", feasibilityChecks},
        {"benefit", benefit},
    };
}

WorkflowHypothesis WorkflowHypothesis::fromJson(const JsonReader& reader)
{
    return {
        .pattern = reader.string("pattern"),
        .confidence = reader.string("confidence"),
        .observedSteps = reader.objects("observedSteps", ObservedWorkflowStep::fromJson),
        .assumptions = reader.strings("assumptions"),
        .feasibilityChecks = reader.strings("feasibilityChecks"),
        .benefit = reader.string("benefit"),
    };
}

bool Opportunity::identical(const Opportunity& a, const Opportunity& b)
{
    return a == b && identicalValues(a.researchedSetup, b.researchedSetup);
}

nlohmann::json Opportunity::toJson() const
{
    nlohmann::json json = {
        {"id", id},
        {"title", title},
        {"summary", summary},
        {"tools", tools},
        {"trigger", trigger},
        {"steps", steps},
        {"evidenceIDs", evidenceIDs},
        {"question", question},
        {"caveat", caveat},
        {"feedback", feedback},
    };
    setIfPresent(json, "confirmedSetupRecipe", confirmedSetupRecipe);
    setIfPresent(json, "researchedSetup", researchedSetup);
    setIfPresent(json, "manualAction", manualAction);
    setIfPresent(json, "presentationNote", presentationNote);
    setIfPresent(json, "quickSteps", quickSteps);
    setIfPresent(json, "automationChain", automationChain);
    setIfPresent(json, "workflowMap", workflowMap);
    setIfPresent(json, "manualTiming", manualTiming);
    setIfPresent(json, "needsClarification", needsClarification);
    setIfPresent(json, "workflow", workflow);
    setIfPresent(json, "hypothesis", hypothesis);
    setIfPresent(json, "episodes", episodes);
    return json;
}

Opportunity Opportunity::fromJson(const JsonReader& reader, Date now)
{
    const auto readGuide = [now](const JsonReader& guide) { return ResearchedSetup::fromJson(guide, now); };
    return {
        .id = reader.string("id"),
        .title = reader.string("title"),
        .summary = reader.string("summary"),
        .tools = reader.strings("tools"),
        .trigger = reader.string("trigger"),
        .steps = reader.strings("steps"),
        .confirmedSetupRecipe = reader.optionalString("confirmedSetupRecipe"),
        .researchedSetup = reader.optionalObject("researchedSetup", readGuide),
        .manualAction = reader.optionalString("manualAction"),
        .presentationNote = reader.optionalString("presentationNote"),
        .quickSteps = reader.optionalStrings("quickSteps"),
        .automationChain = optionalStringLists(reader, "automationChain"),
        .workflowMap = reader.optionalObjects("workflowMap", WorkflowMapStep::fromJson),
        .manualTiming = reader.optionalObject("manualTiming", WorkflowManualTiming::fromJson),
        .evidenceIDs = reader.strings("evidenceIDs"),
        .question = reader.string("question"),
        .caveat = reader.string("caveat"),
        .needsClarification = reader.optionalBoolean("needsClarification"),
        .workflow = reader.optionalObject("workflow", WorkflowGroup::fromJson),
        .hypothesis = reader.optionalObject("hypothesis", WorkflowHypothesis::fromJson),
        .episodes = reader.optionalObjects("episodes", EvidenceEpisode::fromJson),
        .feedback = reader.string("feedback"),
    };
}

Opportunity clarificationOpportunity(const WorkflowGroup& group)
{
    const std::vector<ToolRole> toolRoles = group.toolRoles.value_or(std::vector<ToolRole>{});
    std::vector<std::string> toolNames;
    for (const ToolRole& role : toolRoles)
        toolNames.push_back(role.tool);
    const std::vector<std::string> tools = distinctInCodePointOrder(toolNames);

    Opportunity opportunity{
        .id = group.id,
        .title = "Possible cross-referencing task — confirm where changes happen",
        .summary = clarificationSummary(tools),
        .tools = tools,
        .trigger = "Not yet established",
        .steps = {"Confirm which tool receives the changes and what information determines them."},
        .evidenceIDs = group.evidenceIDs,
        .question = "Which tool were you updating, and which tools were you using as references? You can add this "
                    "context when reviewing the session again.",
        .caveat = "No destination or automatic write has been established.",
        .needsClarification = true,
        .workflow = group,
        .hypothesis = clarificationHypothesis(toolRoles),
        .feedback = "unreviewed",
    };
    return opportunity;
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::EvidenceEpisode>;
template class std::vector<skeinwell::ObservedWorkflowStep>;
template class std::vector<skeinwell::Opportunity>;
