#include "SkeinwellCore/GuideResearch/TaggingRecipe.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell::SetupCapabilityCompiler {

namespace {

constexpr std::size_t recipeMappingLimit = 8;
constexpr std::array<std::string_view, 4> recipeToolKeys = {"tally", "mailchimp", "make", "webflow"};

bool onlyKey(const std::vector<std::string>& tools, std::string_view key)
{
    return tools.size() == 1 && WorkflowRequirements::toolKey(tools.front()) == key;
}

// A tag field ("Member tags", not "Tagline"), or one of the two answer
// fields the recipe was made for.
bool isTagField(const std::string& field)
{
    const std::vector<std::string> words = Text::splitNonLetter(Text::lowercased(field));
    if (std::any_of(words.begin(), words.end(), [](const std::string& word) { return word == "tag" || word == "tags"; }))
        return true;
    const std::string normalized = WorkflowRequirements::normalized(field);
    return normalized == "gender" || normalized == "level";
}

bool recipeApplies(const WorkflowRequirements& requirements)
{
    for (const auto& tool : requirements.tools) {
        const std::string key = WorkflowRequirements::toolKey(tool.name);
        if (std::find(recipeToolKeys.begin(), recipeToolKeys.end(), key) == recipeToolKeys.end())
            return false;
    }
    for (const auto& mapping : requirements.fieldMappings)
        if (!onlyKey(mapping.sourceTools, "tally") || !onlyKey(mapping.destinationTools, "mailchimp")
            || mapping.sourceValue != mapping.destinationValue || !isTagField(mapping.destinationField))
            return false;
    return requirements.fieldMappings.size() <= recipeMappingLimit;
}

std::string recipeModulesPage(std::string_view path) { return "https://" + std::string(KnownHosts::makeModulePages) + std::string(path); }

SetupBlueprint::Page recipePage(std::string id, std::string owner, std::string location, std::vector<std::string> lines,
    std::vector<std::string> inputs, std::vector<std::string> outputs, std::vector<ResearchedSetup::Binding> bindings,
    std::string source)
{
    return {
        .id = std::move(id),
        .owner = std::move(owner),
        .kind = "module",
        .destination = "",
        .prerequisites = {},
        .heading = "Configure this step",
        .location = std::move(location),
        .lines = std::move(lines),
        .inputs = std::move(inputs),
        .outputs = std::move(outputs),
        .bindings = std::move(bindings),
        .sources = {std::move(source)},
        .providerApp = "",
    };
}

} // namespace

std::optional<SetupBlueprint> taggingBlueprint(const WorkflowRequirements& requirements)
{
    const auto& mappings = requirements.fieldMappings;
    std::vector<std::string> fields;
    for (const auto& mapping : mappings)
        fields.push_back(mapping.sourceField);
    if (mappings.empty())
        fields = {"Gender", "Level"};

    SetupBlueprint blueprint{
        .platform = "Make",
        .blocker = "",
        .question = "",
        .modules =
            {
                {"form", "", "Tally", "Watch New Responses", {"S0"}},
                {"lookup", "mailchimp:getASubscriber", "Mailchimp", "Get a Subscriber", {"S1"}},
                {"tags", "mailchimp:addRemoveATag", "Mailchimp", "Add/Remove Member Tags", {"S1"}},
            },
        .pages = {},
        .test = {"Submit a test response whose contact already exists.",
            "Check the matching contact receives the exact answer tags."},
        .runPlan =
            {
                .mode = "event",
                .summary = "This user-confirmed recipe expects readable scalar form answers and a contact created by "
                           "the signup connection. Inspect the sample first; lists or option IDs need a separately "
                           "checked transform. It does not create contacts, backfill old responses or remove old tags.",
                .activation = {"Save and enable the scenario after the signup connection creates contacts.",
                    "Submit a new response and check the matching contact's tags."},
                .sources = {"S0"},
            },
        .requirementsHash = fingerprint(requirements),
        .requirementBindings = std::vector<SetupBlueprint::RequirementBinding>{},
        .resultBindings = std::nullopt,
    };
    std::vector<std::string> formOutputs{"Email"};
    formOutputs.insert(formOutputs.end(), fields.begin(), fields.end());
    blueprint.pages.push_back(recipePage("form", "form", "Inside Tally \u00b7 Watch New Responses",
        {"Add Tally \u2192 Watch New Responses; choose your form and webhook.",
            "Run once and submit a response. Confirm Email and each answer are single readable text values; stop for "
            "lists or option IDs."},
        {}, std::move(formOutputs), {}, "S0"));
    blueprint.pages.push_back(recipePage("contact", "lookup", "Inside Mailchimp",
        {"Choose By Email in Get a Subscriber; turn Map off beside List ID and choose the audience.",
            "Map Email from the Tally response; this lookup must find a contact created by your signup connection."},
        {"Get a Subscriber", "List ID", "Email"}, {"Email"},
        {{"Get a Subscriber", -1, "By Email"}, {"List ID", -1, "Choose the audience"}, {"Email", 0, "Email"}}, "S1"));
    blueprint.pages.push_back(recipePage("tags", "tags", "Inside Mailchimp",
        {"In Add/Remove Member Tags, turn Map off beside List ID; choose the same audience.",
            "Map Email from Get a Subscriber; beside Tags turn Map off and click Add item."},
        {"List ID", "Email"}, {}, {{"List ID", -1, "Choose the same audience"}, {"Email", 1, "Email"}}, "S1"));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string id = "answer" + Text::decimal(static_cast<std::int64_t>(i));
        std::string line;
        if (mappings.empty()) {
            line = "In Name, map Tally's " + fields[i] + " answer.";
        } else {
            const auto& mapping = mappings[i];
            line = "Map " + mapping.sourceField + " (" + mapping.sourceValue + ") to " + mapping.destinationField + " ("
                + mapping.destinationValue + ") in Name.";
            blueprint.requirementBindings->push_back({mapping.id, "form", id, line});
        }
        blueprint.pages.push_back(recipePage(id, "tags", "Inside Mailchimp",
            {line, "Set Status to Add; add a separate Tags item for each answer."}, {"Name", "Status"}, {},
            {{"Name", 0, fields[i]}, {"Status", -1, "Add"}}, "S1"));
    }
    blueprint.resultBindings = resultCoverage(requirements, blueprint.pages, *blueprint.requirementBindings);
    if (!blueprint.resultBindings)
        return std::nullopt;
    return blueprint;
}

const SetupBlueprint::SourceTable& taggingSources()
{
    static const SetupBlueprint::SourceTable table{
        {"S0", recipeModulesPage("/tally")},
        {"S1", recipeModulesPage("/mailchimp-modules")},
    };
    return table;
}

std::optional<ResearchedSetup> compile(const Opportunity& item, std::string_view memory,
    std::string_view accountScope, std::string_view model, const BusinessMemory* businessMemory, Date now)
{
    if (!MakeTaggingGuide::supports(item))
        return std::nullopt;
    // The builder is pure: one snapshot serves the blueprint and the
    // fingerprint.
    WorkflowRequirements requirements = buildWorkflowRequirements(item, memory, accountScope, businessMemory);
    if (!recipeApplies(requirements))
        return std::nullopt;
    const std::optional<SetupBlueprint> blueprint = taggingBlueprint(requirements);
    if (!blueprint)
        return std::nullopt;
    try {
        ResearchedSetup guide = blueprint->compile(taggingSources(), requirements, now);
        guide.model = std::string(model);
        guide.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
        guide.fingerprint = SetupResearch::fingerprint(requirements, model);
        return guide;
    } catch (const AnalysisError&) {
    } catch (const DecodingError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

} // namespace skeinwell::SetupCapabilityCompiler
