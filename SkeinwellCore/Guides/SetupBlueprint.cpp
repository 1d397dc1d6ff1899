#include "SkeinwellCore/Guides/SetupBlueprint.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <variant>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

namespace skeinwell {

SetupBlueprint::Module SetupBlueprint::Module::fromJson(const JsonReader& reader)
{
    return {reader.string("id"), reader.string("catalogID"), reader.string("app"), reader.string("action"),
        reader.strings("sources")};
}

SetupBlueprint::Page SetupBlueprint::Page::fromJson(const JsonReader& reader)
{
    return {
        .id = reader.string("id"),
        .owner = reader.string("owner"),
        .kind = reader.string("kind"),
        .destination = reader.string("destination"),
        .prerequisites = reader.strings("requires"),
        .heading = reader.string("heading"),
        .location = reader.string("location"),
        .lines = reader.strings("lines"),
        .inputs = reader.strings("inputs"),
        .outputs = reader.strings("outputs"),
        .bindings = reader.objects("bindings", ResearchedSetup::Binding::fromJson),
        .sources = reader.strings("sources"),
        .providerApp = reader.optionalString("providerApp"),
    };
}

SetupBlueprint::Run SetupBlueprint::Run::fromJson(const JsonReader& reader)
{
    return {reader.string("mode"), reader.string("summary"), reader.strings("activation"), reader.strings("sources")};
}

SetupBlueprint::RequirementBinding SetupBlueprint::RequirementBinding::fromJson(const JsonReader& reader)
{
    return {reader.string("mappingID"), reader.string("sourcePage"), reader.string("destinationPage"),
        reader.string("instruction")};
}

SetupBlueprint::ResultBinding SetupBlueprint::ResultBinding::fromJson(const JsonReader& reader)
{
    return {
        .resultID = reader.string("resultID"),
        .destinationPage = reader.string("destinationPage"),
        .instruction = reader.string("instruction"),
        .inputs = reader.strings("inputs"),
        .outputs = reader.strings("outputs"),
        .sourceMappingIDs = reader.strings("sourceMappingIDs"),
        .sourceInputIDs = reader.strings("sourceInputIDs"),
    };
}

SetupBlueprint SetupBlueprint::fromJson(const JsonReader& reader)
{
    return {
        .platform = reader.string("platform"),
        .blocker = reader.string("blocker"),
        .question = reader.string("question"),
        .modules = reader.objects("modules", Module::fromJson),
        .pages = reader.objects("pages", Page::fromJson),
        .test = reader.strings("test"),
        .runPlan = Run::fromJson(reader.object("runPlan")),
        .requirementsHash = reader.optionalString("requirementsHash"),
        .requirementBindings = reader.optionalObjects("requirementBindings", RequirementBinding::fromJson),
        .resultBindings = reader.optionalObjects("resultBindings", ResultBinding::fromJson),
    };
}

SetupBlueprint::SourceTable SetupBlueprint::sourceTable(std::vector<std::string> urls)
{
    std::sort(urls.begin(), urls.end());
    SourceTable table;
    for (std::size_t i = 0; i < urls.size(); ++i)
        table.emplace("S" + Text::decimal(static_cast<std::int64_t>(i)), std::move(urls[i]));
    return table;
}

nlohmann::json SetupBlueprint::schema(const SourceTable& sources)
{
    using namespace JsonSchema;
    // The map keeps its ids in text order, the order the enumeration needs.
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& entry : sources)
        ids.push_back(entry.first);
    const nlohmann::json sourceList = array({{"type", "string"}, {"enum", std::move(ids)}});
    const nlohmann::json shortList = array(string(240), {.maxItems = 8});
    static constexpr std::array<std::string_view, 5> pageKinds = {"module", "filter", "retry", "settings", "external"};
    static constexpr std::array<std::string_view, 3> runModes = {"event", "scheduled", "manual"};

    const nlohmann::json module = object({
        {"id", string()},
        {"catalogID", string()},
        {"app", string()},
        {"action", string()},
        {"sources", sourceList},
    });
    const nlohmann::json binding = object({{"input", string()}, {"fromStep", integer()}, {"output", string()}});
    const nlohmann::json page = object({
        {"id", string()},
        {"owner", string()},
        {"kind", enumeration(pageKinds)},
        {"destination", string()},
        {"requires", strings()},
        {"heading", string()},
        {"location", string()},
        {"lines", strings()},
        {"inputs", strings()},
        {"outputs", strings()},
        {"bindings", array(binding)},
        {"sources", sourceList},
        {"providerApp", string()},
    });
    const nlohmann::json run = object({
        {"mode", enumeration(runModes)},
        {"summary", string()},
        {"activation", strings()},
        {"sources", sourceList},
    });
    const nlohmann::json requirementBinding = object({
        {"mappingID", string()},
        {"sourcePage", string()},
        {"destinationPage", string()},
        {"instruction", string()},
    });
    const nlohmann::json resultBinding = object({
        {"resultID", string()},
        {"destinationPage", string()},
        {"instruction", string(180)},
        {"inputs", shortList},
        {"outputs", shortList},
        {"sourceMappingIDs", shortList},
        {"sourceInputIDs", shortList},
    });
    return object({
        {"platform", string()},
        {"blocker", string()},
        {"question", string()},
        {"modules", array(module)},
        {"pages", array(page)},
        {"test", strings()},
        {"requirementsHash", string()},
        {"requirementBindings", array(requirementBinding)},
        {"resultBindings", array(resultBinding)},
        {"runPlan", run},
    });
}

nlohmann::json SetupBlueprint::bindingRequirements(const WorkflowRequirements& requirements, nlohmann::json schema)
{
    nlohmann::json& properties = schema.at("properties");
    properties["requirementsHash"] = {{"type", "string"}, {"enum", {fingerprint(requirements)}}};

    const auto pin = [&properties](const char* list, const char* idKey, const std::vector<std::string>& ids,
                         bool exactCount) {
        nlohmann::json& array = properties.at(list);
        if (ids.empty()) {
            array["maxItems"] = 0;
            return;
        }
        array.at("items").at("properties")[idKey] = {{"type", "string"}, {"enum", ids}};
        if (exactCount)
            array["minItems"] = ids.size();
        array["maxItems"] = ids.size();
    };
    std::vector<std::string> mappingIDs;
    for (const auto& mapping : requirements.fieldMappings)
        mappingIDs.push_back(mapping.id);
    std::vector<std::string> resultIDs;
    for (const auto& result : requirements.requiredResults)
        resultIDs.push_back(result.id);
    pin("requirementBindings", "mappingID", mappingIDs, true);
    pin("resultBindings", "resultID", resultIDs, false);
    return schema;
}

std::string_view SetupBlueprint::instructions()
{
    // Guide research embeds this word for word next to the schema.
    static constexpr std::string_view text =
    "OUTPUT CONTRACT: Use modules and pages, not the legacy steps structure.\n"
    "Copy the supplied Requirements hash exactly into requirementsHash. The observed requirements are fixed\n"
    "for this attempt: keep the task and outcome, the source and destination roles, the field labels and the\n"
    "literal values.\n"
    "proposedRule and assumptions are hypotheses; do not claim they are witnessed transfers or\n"
    "invent missing decisions. When an essential rule is unresolved, return a question or a blocker.\n"
    "For EVERY fieldMappings entry return one requirementBindings entry: mappingID is its exact id;\n"
    "sourcePage and destinationPage select the actual pages configuring that transfer (source earlier,\n"
    "or the same page for a native integration). instruction MUST copy one destination lines/inputs\n"
    "string containing BOTH field labels and BOTH literal example values in one explicit mapping rule. Also\n"
    "name the source field in the source page's outputs or configuration. A mapping targets its observed\n"
    "tools; never turn it into a generic email or name mapping or send it to an unrelated destination.\n"
    "Use [] requirementBindings for tasks with no field relationships, including creative/content tasks.\n"
    "Cover EVERY requiredResults entry separately in resultBindings: copy resultID, select its actual\n"
    "destinationPage and copy a real lines/inputs instruction that includes its field and literal value\n"
    "(if any). For file/content/other results, preserve the exact requirement across that destination\n"
    "page's two short lines; split at a word boundary when needed, keeping each line within 180\n"
    "characters. Read the two lines together; they must not repeat each other. Include\n"
    "the resulting field/value in that page's outputs and copy\n"
    "that output into binding.outputs. binding.inputs selects real inputs or preceding source outputs;\n"
    "copy sourceMappingIDs and sourceInputIDs from the requirement, never invent provenance. Several results\n"
    "may share one page. Never add a module only to cover a result, and never omit a result.\n"
    "A concrete tag/field without sourceMappingIDs permits only a same-label copy from its grounded\n"
    "sourceInputs, not a new transformation. Country cannot be derived from City merely because both\n"
    "concern places. If no grounded input exists, keep that source unknown and return one specific\n"
    "question/blocker with empty modules/pages/resultBindings. Content and files may use their observed\n"
    "inputs without a scalar mapping. Historical examples cannot supply missing current rules.\n"
    "A nonempty unresolvedResults list means part of the intended output could not be established. Then\n"
    "return a specific question or blocker for the missing result; never build only the remaining effects.\n"
    "For sourceInputs, expose its field in the real source page outputs and wire it into the destination\n"
    "using that page's normal bindings/fromStep. A claim in resultBindings alone is not an input wire.\n"
    "A built-in Webhooks/HTTP module can represent a provider without adding an unnecessary provider\n"
    "module. On its external/module page set providerApp to that actual provider, include its official\n"
    "documentation source and name the provider in the instruction. Otherwise providerApp is empty.\n"
    "Define each real canvas module ONCE in modules: id, catalogID (empty when not in checked catalog), app,\n"
    "exact action name, and supporting source IDs. List modules in data-flow order. Pages name their owner\n"
    "module's id and never repeat or rename a module. For filters destination is the next module ID.\n"
    "Scenario-wide settings have empty owner and destination. Reading a module's sample output belongs to\n"
    "that module (kind module), NOT scenario settings. External setup belongs to the module it enables.\n"
    "Each page has a unique id. requires lists IDs of prerequisite pages, all earlier in pages. Put pages in\n"
    "the actual build order, which is kept: both modules come before their filter, and a sample is loaded\n"
    "before its fields are mapped. Enable required scenario settings before a Retry page and reference that\n"
    "page in requires. Activation comes last, never before testing. Do not repeat final activation\n"
    "in both pages and runPlan. Keep every binding's fromStep as the earlier zero-based PAGE index.\n"
    "Citation sources MUST be selected from the supplied source IDs. Never write a URL. A source must\n"
    "support its page or module; picking an allowed id is not enough. Do not use a catalogID\n"
    "as a citation. Checked connector definitions establish module identity; researched official pages may\n"
    "supply configuration evidence even when their URL differs from the catalog's overview page.\n"
    "Heading and two short lines are the only main instruction copy, plus the short location label. Combine\n"
    "routine app, event, account and form choices when two lines can explain them. No page exists only to\n"
    "click Continue. Content prompts stay faithful to the observed output requirements (length, structure,\n"
    "style). Simplifying keeps data bindings, prerequisites and separate filter, retry and settings pages.\n"
    "A blocked guide has empty modules/pages. All other accuracy, source and simple-language rules apply.";
    return text;
}

namespace {

using BlueprintCode = std::string_view;

// What passing the blueprint rules yields: the guide object before it is
// read back, and the coverage resolved to page indexes.
struct CheckedBlueprint {
    nlohmann::json guide;
    std::optional<std::vector<WorkflowRequirementBinding>> requirementBindings;
    std::optional<std::vector<WorkflowResultBinding>> resultBindings;
};

constexpr std::size_t blueprintModuleLimit = 12;
constexpr std::size_t blueprintPageLimit = 20;
constexpr std::size_t blueprintProviderLimit = 80;
// Built-in apps that can stand in for a provider's own module.
constexpr std::array<std::string_view, 5> blueprintBridgeApps = {
    "webhooks", "webhook", "webhooks by zapier", "http", "http request"};

std::optional<std::vector<std::string>> resolvedSources(
    const std::vector<std::string>& ids, const SetupBlueprint::SourceTable& table)
{
    if (ids.empty())
        return std::nullopt;
    std::vector<std::string> urls;
    urls.reserve(ids.size());
    for (const std::string& id : ids) {
        const auto found = table.find(id);
        if (found == table.end())
            return std::nullopt;
        urls.push_back(found->second);
    }
    return urls;
}

template <class Items, class Id>
bool hasDistinctNonEmptyIds(const Items& items, Id id)
{
    std::set<std::string_view> seen;
    for (const auto& item : items)
        if (id(item).empty() || !seen.insert(id(item)).second)
            return false;
    return true;
}

bool blueprintIsMake(std::string_view platform)
{
    const std::string lowered = Text::lowercased(platform);
    return lowered == "make" || lowered == KnownHosts::make;
}

// A filled-in catalogue id must name a Make module of the same app (an
// alias, ignoring case) and exactly the same action.
bool matchesCatalogue(const SetupBlueprint::Module& module, std::string_view platform)
{
    const auto& catalogue = ModuleCatalog::modules();
    const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
        [&module](const ModuleCatalog::Module& candidate) { return candidate.id == module.catalogID; });
    if (entry == catalogue.end() || !blueprintIsMake(platform) || entry->action != module.action)
        return false;
    const std::string app = Text::lowercased(module.app);
    return std::any_of(entry->aliases.begin(), entry->aliases.end(),
        [&app](const std::string& alias) { return Text::lowercased(alias) == app; });
}

// Contains `needle`, both sides lower-cased the same way on every machine,
// so whether a guide passes never depends on the locale.
bool containsIgnoringCase(const std::vector<std::string>& texts, const std::string& loweredNeedle)
{
    return std::any_of(texts.begin(), texts.end(), [&loweredNeedle](const std::string& text) {
        return Text::lowercased(text).find(loweredNeedle) != std::string::npos;
    });
}

bool isProviderBridge(const SetupBlueprint::Page& page, const SetupBlueprint::Module* owner,
                      const std::vector<std::string>& pageURLs)
{
    const std::string& provider = *page.providerApp;
    if (owner == nullptr)
        return false;
    const std::string ownerApp = Text::lowercased(owner->app);
    if (std::find(blueprintBridgeApps.begin(), blueprintBridgeApps.end(), ownerApp) == blueprintBridgeApps.end())
        return false;
    if ((page.kind != "module" && page.kind != "external") || Text::graphemeCount(provider) > blueprintProviderLimit)
        return false;
    if (std::none_of(pageURLs.begin(), pageURLs.end(), [&provider](const std::string& url) {
            return SetupResearch::sourceSupports(provider, url, std::nullopt);
        }))
        return false;
    const std::string needle = Text::lowercased(provider);
    return containsIgnoringCase(page.lines, needle) || containsIgnoringCase(page.inputs, needle)
        || containsIgnoringCase(page.outputs, needle);
}

nlohmann::json blueprintStep(const SetupBlueprint& blueprint, const SetupBlueprint::Page& page,
    const SetupBlueprint::Module* owner, const std::vector<std::string>& pageURLs,
    const std::vector<std::string>& moduleURLs)
{
    std::vector<std::string> urls;
    for (const auto* list : {&pageURLs, &moduleURLs})
        for (const std::string& url : *list)
            if (std::find(urls.begin(), urls.end(), url) == urls.end())
                urls.push_back(url);
    nlohmann::json bindings = nlohmann::json::array();
    for (const auto& binding : page.bindings)
        bindings.push_back(binding.toJson());
    return {
        {"app", owner ? owner->app : blueprint.platform},
        {"action", owner ? owner->action : "Scenario settings"},
        {"moduleID", owner ? owner->catalogID : ""},
        {"moduleInstance", owner ? owner->id : "settings-" + page.id},
        {"heading", page.heading},
        {"location", page.location},
        {"lines", page.lines},
        {"inputs", page.inputs},
        {"outputs", page.outputs},
        {"providerApp", page.providerApp.value_or("")},
        {"bindings", std::move(bindings)},
        {"sourceURLs", std::move(urls)},
        {"target", {{"kind", page.kind}, {"toModule", page.destination}}},
    };
}

std::optional<std::int64_t> firstPageIndex(const std::vector<SetupBlueprint::Page>& pages, std::string_view id)
{
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].id == id)
            return static_cast<std::int64_t>(i);
    return std::nullopt;
}

// The blueprint rules in their fixed order; the first one broken decides.
std::variant<BlueprintCode, CheckedBlueprint> checkBlueprint(
    const SetupBlueprint& blueprint, const SetupBlueprint::SourceTable& table)
{
    namespace Check = BlueprintCheck;
    if (blueprint.modules.size() > blueprintModuleLimit || blueprint.pages.size() > blueprintPageLimit
        || !hasDistinctNonEmptyIds(blueprint.modules, [](const auto& module) -> std::string_view { return module.id; })
        || !hasDistinctNonEmptyIds(blueprint.pages, [](const auto& page) -> std::string_view { return page.id; }))
        return Check::identities;
    if ((!blueprint.blocker.empty() || !blueprint.question.empty())
        && (!blueprint.modules.empty() || !blueprint.pages.empty()))
        return Check::blockedContent;

    // Modules, with catalogue ids filled in where the catalogue knows them.
    std::vector<SetupBlueprint::Module> modules = blueprint.modules;
    std::unordered_map<std::string_view, std::size_t> moduleIndex;
    std::vector<std::vector<std::string>> moduleURLs;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        SetupBlueprint::Module& module = modules[i];
        auto urls = resolvedSources(module.sources, table);
        if (!urls)
            return Check::sources;
        if (std::none_of(urls->begin(), urls->end(), [&](const std::string& url) {
                return SetupResearch::sourceSupports(module.app, url, blueprint.platform);
            }))
            return Check::unrelatedModuleSource;
        if (module.catalogID.empty())
            if (const auto* found = ModuleCatalog::definition(module.app, module.action, blueprint.platform))
                module.catalogID = found->id;
        if (!module.catalogID.empty() && !matchesCatalogue(module, blueprint.platform))
            return Check::moduleDefinition;
        moduleIndex.emplace(module.id, i);
        moduleURLs.push_back(std::move(*urls));
    }

    std::unordered_map<std::string_view, std::string_view> seenPageKinds;
    std::set<std::string_view> configured;
    nlohmann::json steps = nlohmann::json::array();
    for (const SetupBlueprint::Page& page : blueprint.pages) {
        const auto ownerEntry = moduleIndex.find(page.owner);
        const std::size_t ownerIndex = ownerEntry == moduleIndex.end() ? modules.size() : ownerEntry->second;
        const SetupBlueprint::Module* owner = ownerIndex < modules.size() ? &modules[ownerIndex] : nullptr;

        std::set<std::string_view> prerequisites;
        for (const std::string& id : page.prerequisites)
            if (!prerequisites.insert(id).second || !seenPageKinds.contains(id))
                return Check::prerequisiteOrder;
        if (page.kind == "settings") {
            if (!page.owner.empty() || !page.destination.empty())
                return Check::settingsOwner;
        } else if (owner == nullptr) {
            return Check::pageOwner;
        }
        if (page.kind != "filter" && !page.destination.empty())
            return Check::unexpectedDestination;
        if (page.kind == "filter") {
            const bool leadsToNext = owner != nullptr && ownerIndex + 1 < modules.size()
                && modules[ownerIndex + 1].id == page.destination;
            if (!leadsToNext || !configured.contains(page.owner) || !configured.contains(page.destination))
                return Check::filterOrder;
        }
        if (page.kind == "retry") {
            if (!configured.contains(page.owner))
                return Check::retryOwnerOrder;
            if (blueprint.platform == "Make"
                && std::none_of(page.prerequisites.begin(), page.prerequisites.end(),
                    [&](const std::string& id) { return seenPageKinds.at(id) == "settings"; }))
                return Check::retrySettingsPrerequisite;
        }
        if (page.kind == "module")
            configured.insert(owner->id);
        const auto pageURLs = resolvedSources(page.sources, table);
        if (!pageURLs)
            return Check::sources;
        if ((page.kind == "filter" || page.kind == "retry" || page.kind == "settings")
            && std::none_of(pageURLs->begin(), pageURLs->end(), [&](const std::string& url) {
                   return SetupResearch::sourceSupportsPlatform(blueprint.platform, url);
               }))
            return Check::unrelatedSettingsSource;
        static const std::vector<std::string> noURLs;
        const std::vector<std::string>& ownerURLs = owner != nullptr ? moduleURLs[ownerIndex] : noURLs;
        if (page.providerApp && !page.providerApp->empty() && !isProviderBridge(page, owner, *pageURLs))
            return Check::providerBridge;
        steps.push_back(blueprintStep(blueprint, page, owner, *pageURLs, ownerURLs));
        seenPageKinds.emplace(page.id, page.kind);
    }

    if (configured.size() != modules.size())
        return Check::unconfiguredModule;
    std::vector<std::string_view> pageOrder;
    for (const SetupBlueprint::Page& page : blueprint.pages)
        if (page.kind == "module" && std::find(pageOrder.begin(), pageOrder.end(), page.owner) == pageOrder.end())
            pageOrder.push_back(page.owner);
    if (!std::equal(pageOrder.begin(), pageOrder.end(), modules.begin(), modules.end(),
            [](std::string_view owner, const SetupBlueprint::Module& module) { return owner == module.id; }))
        return Check::moduleOrder;
    std::vector<std::string> runURLs;
    if (!blueprint.pages.empty()) {
        auto urls = resolvedSources(blueprint.runPlan.sources, table);
        if (!urls)
            return Check::sources;
        runURLs = std::move(*urls);
    }

    CheckedBlueprint checked;
    if (blueprint.requirementBindings) {
        checked.requirementBindings.emplace();
        for (const auto& binding : *blueprint.requirementBindings) {
            const auto from = firstPageIndex(blueprint.pages, binding.sourcePage);
            const auto to = firstPageIndex(blueprint.pages, binding.destinationPage);
            if (!from || !to)
                return Check::requirementPage;
            checked.requirementBindings->push_back({binding.mappingID, *from, *to, binding.instruction});
        }
    }
    if (blueprint.resultBindings) {
        checked.resultBindings.emplace();
        for (const auto& binding : *blueprint.resultBindings) {
            const auto to = firstPageIndex(blueprint.pages, binding.destinationPage);
            if (!to)
                return Check::resultPage;
            checked.resultBindings->push_back({binding.resultID, *to, binding.instruction, binding.inputs,
                binding.outputs, binding.sourceMappingIDs, binding.sourceInputIDs});
        }
    }
    checked.guide = {
        {"platform", blueprint.platform},
        {"blocker", blueprint.blocker},
        {"question", blueprint.question},
        {"steps", std::move(steps)},
        {"test", blueprint.test},
        {"preserveSetupOrder", true},
        {"runPlan",
            {
                {"mode", blueprint.runPlan.mode},
                {"summary", blueprint.runPlan.summary},
                {"activation", blueprint.runPlan.activation},
                {"sourceURLs", std::move(runURLs)},
            }},
    };
    return checked;
}

} // namespace

std::optional<std::string_view> SetupBlueprint::failedCheck(const SourceTable& sources) const
{
    const auto result = checkBlueprint(*this, sources);
    if (const auto* code = std::get_if<BlueprintCode>(&result))
        return *code;
    return std::nullopt;
}

ResearchedSetup SetupBlueprint::compile(
    const SourceTable& sources, const std::optional<WorkflowRequirements>& requirements, Date now) const
{
    auto result = checkBlueprint(*this, sources);
    if (const auto* code = std::get_if<BlueprintCode>(&result))
        throw SetupResearch::rejected(*code);
    CheckedBlueprint& checked = std::get<CheckedBlueprint>(result);
    // Written and read back like a stored guide, so its defaults are a
    // stored guide's; the writer also repairs any ill-formed UTF-8.
    const nlohmann::json stored = JsonReader::parse(JsonWriter::canonical().write(checked.guide));
    ResearchedSetup guide = ResearchedSetup::fromJson(JsonReader(stored), now);
    guide.requirementsHash = requirementsHash;
    guide.requirements = requirements;
    guide.requirementBindings = std::move(checked.requirementBindings);
    guide.resultBindings = std::move(checked.resultBindings);
    if (requirements)
        validate(*requirements, guide);
    std::set<std::string> urls;
    for (const auto& entry : sources)
        urls.insert(entry.second);
    SetupResearch::validate(guide, urls);
    return guide;
}

} // namespace skeinwell
