#include "SkeinwellCore/Guides/GuideDelivery.hpp"

#include <algorithm>
#include <array>

#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {
namespace {

using Step = ResearchedSetup::Step;

constexpr std::array<std::string_view, 4> deliveryKindRawValues
    = {"automaticWorkflow", "manualWorkflow", "simplification", "unavailable"};

// Platform names as `WorkflowRequirements::normalized` writes them. They only
// classify a guide's platform text; nothing here is shown.
constexpr std::array<std::string_view, 10> automationPlatformNames = {"make", KnownHosts::make, "zapier", "n8n",
    "apple shortcuts", "shortcuts", "apple automator", "automator", "microsoft power automate", "power automate"};

bool isAutomationPlatform(std::string_view platform)
{
    const std::string name = WorkflowRequirements::normalized(platform);
    return std::ranges::any_of(automationPlatformNames, [&name](std::string_view known) {
        return name == known || (name.starts_with(known) && name.size() > known.size() && name[known.size()] == ' ');
    });
}

std::vector<std::string> normalizedTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts)
        out.push_back(WorkflowRequirements::normalized(text));
    return out;
}

bool listsText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::ranges::find(texts, text) != texts.end();
}

// What the steps of the guide's one module take in, produce and wire up,
// normalised for comparison with a capability.
struct NativeModulePages {
    std::vector<const Step*> steps;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;

    bool wiresInput(const std::string& field) const
    {
        return std::ranges::any_of(steps, [&field](const Step* step) {
            return step->bindings
                && std::ranges::any_of(*step->bindings, [&field](const ResearchedSetup::Binding& wire) {
                       return WorkflowRequirements::normalized(wire.input) == field && !wire.output.empty();
                   });
        });
    }

    bool citesSource(const std::string& url) const
    {
        return std::ranges::any_of(steps, [&url](const Step* step) { return listsText(step->sourceURLs, url); });
    }
};

NativeModulePages modulePagesOf(const ResearchedSetup& guide, const ResearchedSetup::SetupNode& node)
{
    NativeModulePages pages;
    for (const Step& step : guide.steps) {
        if (step.moduleInstance != node.id || (step.target && step.target->kind != "module"))
            continue;
        pages.steps.push_back(&step);
        for (const std::string& input : step.inputs)
            pages.inputs.push_back(WorkflowRequirements::normalized(input));
        for (const std::string& output : step.outputs)
            pages.outputs.push_back(WorkflowRequirements::normalized(output));
    }
    return pages;
}

bool capabilityFits(const NativeBulkCapability& capability, const ResearchedSetup::SetupNode& node,
    const NativeModulePages& pages, const WorkflowRequirements& requirements)
{
    if (capability.id.empty() || capability.inputFields.empty() || capability.outputFields.empty())
        return false;
    if (WorkflowRequirements::toolKey(capability.app) != WorkflowRequirements::toolKey(node.app)
        || capability.action != node.action)
        return false;
    if (!SetupResearch::sourceSupports(capability.app, capability.sourceURL, std::nullopt)
        || !pages.citesSource(capability.sourceURL))
        return false;
    for (const std::string& field : normalizedTexts(capability.inputFields)) {
        if (!listsText(pages.inputs, field) || !pages.wiresInput(field))
            return false;
    }
    for (const std::string& field : normalizedTexts(capability.outputFields)) {
        if (!listsText(pages.outputs, field))
            return false;
    }
    return std::ranges::all_of(requirements.fieldMappings, [&pages](const WorkflowRequirements::FieldMapping& mapping) {
        return listsText(pages.outputs, WorkflowRequirements::normalized(mapping.destinationField));
    });
}

// A one-module guide off the automation platforms still automates the work
// when the app's own bulk operation does it, the operation is established
// by official documentation, and the guide passes the checks of its stored
// snapshot.
bool hasCheckedNativeBulkOperation(const ResearchedSetup& guide, std::span<const NativeBulkCapability> capabilities)
{
    const std::vector<ResearchedSetup::SetupNode> nodes = setupNodes(guide);
    if (nodes.size() != 1)
        return false;
    if (!guide.requirements || guide.requirements->fieldMappings.empty()
        || failedGuideCheck(*guide.requirements, guide))
        return false;
    const NativeModulePages pages = modulePagesOf(guide, nodes.front());
    return std::ranges::any_of(capabilities, [&](const NativeBulkCapability& capability) {
        return capabilityFits(capability, nodes.front(), pages, *guide.requirements);
    });
}

} // namespace

std::string_view rawValue(GuideDeliveryKind kind) { return deliveryKindRawValues.at(static_cast<std::size_t>(kind)); }

std::optional<GuideDeliveryKind> deliveryKindFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(deliveryKindRawValues, raw);
    if (found == deliveryKindRawValues.end())
        return std::nullopt;
    return static_cast<GuideDeliveryKind>(found - deliveryKindRawValues.begin());
}

std::span<const NativeBulkCapability> NativeCapabilityCatalog::bulkOperations() { return {}; }

GuideDeliveryKind deliveryKind(const ResearchedSetup& guide, std::span<const NativeBulkCapability> nativeCapabilities)
{
    // Blocker and question count with any character, blanks included.
    if (!guide.ready())
        return GuideDeliveryKind::unavailable;
    const bool onAutomationPlatform = isAutomationPlatform(guide.platform);
    if (!guide.runPlan)
        return onAutomationPlatform ? GuideDeliveryKind::manualWorkflow : GuideDeliveryKind::simplification;
    const std::string& mode = guide.runPlan->mode;
    if (mode == "event" || mode == "scheduled")
        return GuideDeliveryKind::automaticWorkflow;
    if (mode == "manual") {
        if (onAutomationPlatform || hasCheckedNativeBulkOperation(guide, nativeCapabilities))
            return GuideDeliveryKind::manualWorkflow;
        return GuideDeliveryKind::simplification;
    }
    return GuideDeliveryKind::unavailable;
}

GuideDeliveryKind deliveryKind(const ResearchedSetup& guide)
{
    return deliveryKind(guide, NativeCapabilityCatalog::bulkOperations());
}

bool canBeComparedAsAutomation(const ResearchedSetup& guide)
{
    if (!guide.ready())
        return false;
    const GuideDeliveryKind kind = deliveryKind(guide);
    return kind == GuideDeliveryKind::automaticWorkflow || kind == GuideDeliveryKind::manualWorkflow;
}

bool GuidePublication::canPublish(const ResearchedSetup& guide)
{
    if (!canBeComparedAsAutomation(guide))
        return false;
    const std::optional<WorkflowRequirements>& requirements = guide.requirements;
    return !requirements || requirements->snapshotVersion < 3 || !failedGuideCheck(*requirements, guide);
}

namespace {

// Route names that stand for a person doing a step.
constexpr std::array<std::string_view, 4> humanRouteNames = {"you", "human", "user", "reviewer"};

bool isAutomaticRunMode(const ResearchedSetup& guide)
{
    return guide.runPlan && (guide.runPlan->mode == "event" || guide.runPlan->mode == "scheduled");
}

bool isManualRunMode(const ResearchedSetup& guide) { return guide.runPlan && guide.runPlan->mode == "manual"; }

// Steps a person does along the guide's route: the recommendation's map
// when there is one, else the modules of the setup.
std::size_t humanStepCount(const ResearchedSetup& guide)
{
    const auto isHuman = [](std::string_view name) {
        return std::ranges::find(humanRouteNames, Text::lowercased(name)) != humanRouteNames.end();
    };
    std::size_t count = 0;
    if (guide.recommendation) {
        for (const WorkflowMapStep& step : guide.recommendation->workflow)
            count += static_cast<std::size_t>(std::ranges::count_if(step.apps, isHuman));
        return count;
    }
    for (const ResearchedSetup::SetupNode& node : setupNodes(guide))
        count += isHuman(node.app) ? 1 : 0;
    return count;
}

} // namespace

GuidePublication::ReplacementProfile GuidePublication::replacementProfile(const ResearchedSetup& guide)
{
    return {canPublish(guide), isAutomaticRunMode(guide), isManualRunMode(guide), humanStepCount(guide)};
}

bool GuidePublication::canReplace(const ReplacementProfile& published, const ReplacementProfile& candidate)
{
    // A replacement must itself be publishable, may not turn an automatic
    // run into a manual one, and may not hand more steps to a person.
    if (!candidate.publishable)
        return false;
    if (published.automaticRun && candidate.manualRun)
        return false;
    return published.humanSteps >= candidate.humanSteps;
}

bool GuidePublication::canReplace(const ResearchedSetup& published, const ResearchedSetup& candidate)
{
    // Whether the published guide could be published itself does not matter.
    const ReplacementProfile publishedProfile{
        false, isAutomaticRunMode(published), isManualRunMode(published), humanStepCount(published)};
    return canReplace(publishedProfile, replacementProfile(candidate));
}

} // namespace skeinwell
