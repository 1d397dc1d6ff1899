#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

// The typed plan's compiler: every rule a plan must meet beyond its schema,
// checked in a fixed order, the first failure naming its code.
namespace skeinwell::SetupCapabilityCompiler {

namespace {

using Check = std::string_view;
namespace Code = CapabilityCheck;

constexpr std::size_t maximumInvocations = 8;
constexpr std::size_t maximumPages = 20;
constexpr std::size_t maximumLiteralCharacters = 90;
constexpr std::size_t maximumRuleCharacters = 180;
constexpr std::string_view saveLine = "Save this field; check one sample before enabling the workflow.";
constexpr std::array<std::string_view, 9> accountChoiceWords
    = {"connection", "webhook", "list id", "audience", "collection id", "site", "spreadsheet", "sheet", "drive"};
constexpr std::array<std::string_view, 6> identifierNamespaces
    = {"customer", "invoice", "member", "subscriber", "collection", "site"};

std::string pageID(std::size_t index) { return "P" + Text::decimal(static_cast<std::int64_t>(index)); }
std::string moduleInstanceID(std::size_t index) { return "M" + Text::decimal(static_cast<std::int64_t>(index)); }

bool knownMode(std::string_view mode) { return mode == "event" || mode == "scheduled" || mode == "manual"; }

const ModuleCatalog::Field* fieldAt(std::string_view path, const std::vector<ModuleCatalog::Field>& fields)
{
    const auto found = std::find_if(
        fields.begin(), fields.end(), [path](const ModuleCatalog::Field& field) { return field.path == path; });
    return found == fields.end() ? nullptr : &*found;
}

// Whether a field applies under the values of its invocation's arguments.
bool appliesUnder(const ModuleCatalog::Field& field, const std::map<std::string, std::string>& values)
{
    if (field.conditions.empty())
        return true;
    if (values.empty())
        return false;
    return std::all_of(field.conditions.begin(), field.conditions.end(), [&values](const ModuleCatalog::Condition& c) {
        const auto value = values.find(c.field);
        return value != values.end() && value->second == c.value;
    });
}

bool hasWordID(std::string_view text)
{
    const std::vector<std::string> words = Text::splitNonLetter(Text::lowercased(text));
    return std::find(words.begin(), words.end(), "id") != words.end();
}

bool namesIdentifier(const ModuleCatalog::Field& field) { return hasWordID(field.label) || hasWordID(field.path); }

// What kind of record an identifier field names ("customer", "invoice", …).
std::optional<std::string_view> identifierKindOf(std::string_view moduleID, const ModuleCatalog::Field& field)
{
    const std::string text = Text::lowercased(field.path + " " + field.label);
    for (std::string_view kind : identifierNamespaces)
        if (text.find(kind) != std::string::npos)
            return kind;
    if (field.path != "id")
        return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> recordIDs = {{
        {"stripe:retrieveCustomer", "customer"},
        {"stripe:retrieveInvoice", "invoice"},
        {"memberstack:getMember", "member"},
        {"webflow:listItems", "item"},
    }};
    for (const auto& [id, kind] : recordIDs)
        if (id == moduleID)
            return kind;
    return std::nullopt;
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutSign(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text;
}

// Optional sign, digits, an optional fraction and an optional exponent,
// finite: never "nan", "inf" or hexadecimal, which a guide must not tell
// anyone to type.
bool isDecimalNumber(std::string_view text)
{
    std::string_view rest = withoutSign(text);
    const std::size_t exponent = rest.find_first_of("eE");
    std::string_view mantissa = rest.substr(0, exponent);
    const std::size_t point = mantissa.find('.');
    if (!isDigits(mantissa.substr(0, point)))
        return false;
    if (point != std::string_view::npos && !mantissa.substr(point + 1).empty() && !isDigits(mantissa.substr(point + 1)))
        return false;
    if (exponent != std::string_view::npos && !isDigits(withoutSign(rest.substr(exponent + 1))))
        return false;
    // from_chars takes no "+" in front.
    const std::string_view parsed = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    return error == std::errc() && end == parsed.data() + parsed.size() && std::isfinite(value);
}

bool isDecimalInteger(std::string_view text)
{
    if (!isDigits(withoutSign(text)))
        return false;
    const std::string_view parsed = text.front() == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    return error == std::errc() && end == parsed.data() + parsed.size();
}

struct ResolvedInvocation {
    const SetupCapabilityPlan::Invocation* plan = nullptr;
    const ModuleCatalog::Module* module = nullptr;
    std::vector<ModuleCatalog::Field> configuration;
    std::vector<ModuleCatalog::Field> outputs;
    std::optional<std::size_t> firstPage;
};

// One compile run's working state.
class PlanCompilation {
public:
    PlanCompilation(const SetupCapabilityPlan& plan, const WorkflowRequirements& requirements,
        const std::vector<ModuleCatalog::Module>& catalogue)
        : m_plan(plan), m_requirements(requirements), m_catalogue(catalogue)
    {
    }

    std::variant<Check, PlannedBlueprint> run()
    {
        if (const auto failed = resolve())
            return *failed;
        for (std::size_t i = 0; i < m_invocations.size(); ++i)
            if (const auto failed = configure(i))
                return *failed;
        if (m_pages.size() > maximumPages)
            return Code::requirementCoverage;
        if (const auto failed = observeMappings())
            return *failed;
        std::optional<std::vector<SetupBlueprint::ResultBinding>> results
            = resultCoverage(m_requirements, m_pages, m_mappings);
        if (!results)
            return Code::resultCoverage;
        return PlannedBlueprint{assemble(std::move(*results)), m_sources};
    }

private:
    std::optional<Check> resolve()
    {
        if (!knownMode(m_plan.mode) || m_plan.modules.empty() || m_plan.modules.size() > maximumInvocations)
            return Code::route;
        for (const SetupCapabilityPlan::Invocation& invocation : m_plan.modules) {
            const auto module = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                [&invocation](const ModuleCatalog::Module& m) { return m.id == invocation.moduleID; });
            if (module == m_catalogue.end() || (module->dynamicReferences && !module->dynamicReferences->empty())
                || (module->dynamic
                    && std::any_of(module->dynamic->begin(), module->dynamic->end(),
                        [](const ModuleCatalog::DynamicField& field) { return field.path == "/data"; })))
                return Code::dynamicSchema;
            m_invocations.push_back({&invocation, &*module, module->configurationFields(), module->outputFields(), {}});
        }
        const bool instantFirst = m_invocations.front().module->kind == "instant_trigger";
        if (m_plan.mode == "event" && !instantFirst)
            return Code::actualTrigger;
        if (m_plan.mode == "scheduled" && instantFirst)
            return Code::triggerMode;
        std::vector<std::string> urls;
        for (const ResolvedInvocation& invocation : m_invocations)
            urls.push_back(invocation.module->sourceURL);
        m_sources = SetupBlueprint::sourceTable(std::move(urls));
        return std::nullopt;
    }

    // The table's ids of a module's documentation page, in text order.
    std::vector<std::string> refs(const ModuleCatalog::Module& module) const
    {
        std::vector<std::string> ids;
        for (const auto& [id, url] : m_sources)
            if (url == module.sourceURL)
                ids.push_back(id);
        return ids;
    }

    std::optional<Check> configure(std::size_t i)
    {
        ResolvedInvocation& invocation = m_invocations[i];
        const std::vector<SetupCapabilityPlan::Argument>& arguments = invocation.plan->arguments;
        std::map<std::string, std::string> values;
        for (const SetupCapabilityPlan::Argument& argument : arguments)
            if (!values.emplace(argument.path, argument.value).second)
                return Code::duplicateField;
        for (const ModuleCatalog::Field& field : invocation.configuration) {
            if (!field.required || !appliesUnder(field, values))
                continue;
            const std::string nested = field.path + ".";
            if (std::none_of(arguments.begin(), arguments.end(), [&](const SetupCapabilityPlan::Argument& argument) {
                    return argument.path == field.path || argument.path.starts_with(nested);
                }))
                return Code::requiredField;
        }
        if (arguments.empty())
            return Code::emptyConfiguration;
        for (const SetupCapabilityPlan::Argument& argument : arguments) {
            const auto field = std::find_if(invocation.configuration.begin(), invocation.configuration.end(),
                [&](const ModuleCatalog::Field& f) { return f.path == argument.path && appliesUnder(f, values); });
            if (field == invocation.configuration.end()
                || (field->type != "string" && field->type != "number" && field->type != "integer"
                    && field->type != "boolean")
                || argument.path.find("[]") != std::string::npos)
                return Code::fieldSchema;
            std::string line;
            ResearchedSetup::Binding binding{argument.path, -1, {}};
            if (const auto failed = filled(i, argument, *field, line, binding))
                return failed;
            addPage(i, argument, *field, std::move(line), std::move(binding));
        }
        return std::nullopt;
    }

    // The instruction line and binding of one argument, or its failed check.
    std::optional<Check> filled(std::size_t i, const SetupCapabilityPlan::Argument& argument,
        const ModuleCatalog::Field& field, std::string& line, ResearchedSetup::Binding& binding) const
    {
        const ModuleCatalog::Module& module = *m_invocations[i].module;
        const bool wired = argument.fromModule || argument.outputPath;
        if (argument.kind == "accountChoice") {
            const std::string label = Text::lowercased(field.label);
            if (!field.choices.empty() || !argument.value.empty() || wired
                || std::none_of(accountChoiceWords.begin(), accountChoiceWords.end(),
                    [&label](std::string_view word) { return label.find(word) != std::string::npos; }))
                return Code::accountChoice;
            line = "Choose your " + field.label + " in " + module.action + ".";
            binding.output = "Choose " + field.label;
            return std::nullopt;
        }
        if (argument.kind == "literal") {
            const std::string& value = argument.value;
            if (value.empty() || Text::graphemeCount(value) > maximumLiteralCharacters
                || value.find('\n') != std::string::npos)
                return Code::literalChoice;
            const auto chosen = std::find_if(field.choices.begin(), field.choices.end(),
                [&value](const ModuleCatalog::Choice& choice) { return choice.value == value; });
            if (!field.choices.empty() && chosen == field.choices.end())
                return Code::literalChoice;
            if ((field.type == "number" && !isDecimalNumber(value))
                || (field.type == "integer" && !isDecimalInteger(value))
                || (field.type == "boolean" && value != "true" && value != "false"))
                return Code::literalType;
            if (wired)
                return Code::literalWire;
            // The owner picks a choice by what the platform shows for it;
            // the stored value stays the platform's own.
            const bool titled = chosen != field.choices.end() && chosen->title && !chosen->title->empty();
            line = "Set " + field.label + " to " + (titled ? *chosen->title : value) + ".";
            binding.output = value;
            return std::nullopt;
        }
        if (argument.kind == "mapped")
            return mapped(i, argument, field, line, binding);
        return Code::argumentKind;
    }

    std::optional<Check> mapped(std::size_t i, const SetupCapabilityPlan::Argument& argument,
        const ModuleCatalog::Field& field, std::string& line, ResearchedSetup::Binding& binding) const
    {
        if (!argument.fromModule || *argument.fromModule < 0 || static_cast<std::uint64_t>(*argument.fromModule) >= i
            || !argument.outputPath)
            return Code::typedWire;
        const ResolvedInvocation& source = m_invocations[static_cast<std::size_t>(*argument.fromModule)];
        const ModuleCatalog::Field* output = fieldAt(*argument.outputPath, source.outputs);
        if (output == nullptr || output->nullable || output->type != field.type || !source.firstPage)
            return Code::typedWire;
        const ModuleCatalog::Module& target = *m_invocations[i].module;
        const bool targetIdentifier = namesIdentifier(field);
        if (targetIdentifier && namesIdentifier(*output)
            && WorkflowRequirements::toolKey(target.app) != WorkflowRequirements::toolKey(source.module->app))
            return Code::identifierNamespace;
        if (Text::lowercased(field.label).find("email") != std::string::npos
            && Text::lowercased(output->path).find("email") == std::string::npos
            && Text::lowercased(output->label).find("email") == std::string::npos && output->format != "email")
            return Code::emailSemanticType;
        if (targetIdentifier) {
            const auto kind = identifierKindOf(target.id, field);
            if (kind && identifierKindOf(source.module->id, *output) != kind)
                return Code::identifierKind;
        }
        if (!field.choices.empty())
            return Code::mappedEnum;
        line = "Map " + field.label + " from " + source.module->app + " " + *argument.outputPath + ".";
        binding.fromStep = static_cast<std::int64_t>(*source.firstPage);
        binding.output = *argument.outputPath;
        return std::nullopt;
    }

    void addPage(std::size_t i, const SetupCapabilityPlan::Argument& argument, const ModuleCatalog::Field& field,
        std::string line, ResearchedSetup::Binding binding)
    {
        ResolvedInvocation& invocation = m_invocations[i];
        const ModuleCatalog::Module& module = *invocation.module;
        const std::size_t index = m_pages.size();
        SetupBlueprint::Page page;
        page.id = pageID(index);
        page.owner = moduleInstanceID(i);
        page.kind = "module";
        if (index > 0)
            page.prerequisites = {pageID(index - 1)};
        page.heading = "Choose " + field.label;
        page.location = "Inside " + module.app + " \u00b7 " + module.action;
        page.lines = {std::move(line), std::string(saveLine)};
        page.inputs = {field.path};
        if (!invocation.firstPage) {
            invocation.firstPage = index;
            for (const ModuleCatalog::Field& output : invocation.outputs)
                page.outputs.push_back(output.path);
        }
        page.bindings = {std::move(binding)};
        page.sources = refs(module);
        page.providerApp = "";
        m_pages.push_back(std::move(page));
        m_argumentPages.emplace(Text::decimal(static_cast<std::int64_t>(i)) + ":" + argument.path, index);
    }

    // Every field mapping of the requirements, traced as an unchanged value
    // from its source invocation to the argument that receives it.
    std::optional<Check> observeMappings()
    {
        const auto& mappings = m_requirements.fieldMappings;
        std::set<std::string_view> covered;
        for (const SetupCapabilityPlan::Coverage& entry : m_plan.coverage)
            covered.insert(entry.mappingID);
        std::set<std::string_view> required;
        for (const auto& mapping : mappings)
            required.insert(mapping.id);
        if (covered != required || m_plan.coverage.size() != mappings.size())
            return Code::requirementCoverage;

        const auto count = static_cast<std::int64_t>(m_invocations.size());
        for (const SetupCapabilityPlan::Coverage& entry : m_plan.coverage) {
            const auto mapping = std::find_if(mappings.begin(), mappings.end(),
                [&entry](const WorkflowRequirements::FieldMapping& m) { return m.id == entry.mappingID; });
            if (mapping == mappings.end() || entry.sourceModule < 0 || entry.sourceModule >= count
                || entry.destinationModule < 0 || entry.destinationModule >= count)
                return Code::observedRule;
            const ResolvedInvocation& source = m_invocations[static_cast<std::size_t>(entry.sourceModule)];
            const ResolvedInvocation& destination = m_invocations[static_cast<std::size_t>(entry.destinationModule)];
            const auto page = m_argumentPages.find(Text::decimal(entry.destinationModule) + ":" + entry.inputPath);
            if (!source.firstPage || page == m_argumentPages.end())
                return Code::observedRule;
            const auto& arguments = destination.plan->arguments;
            if (std::none_of(arguments.begin(), arguments.end(), [&entry](const SetupCapabilityPlan::Argument& a) {
                    return a.path == entry.inputPath && a.kind == "mapped" && a.fromModule == entry.sourceModule
                        && a.outputPath == entry.outputPath;
                }))
                return Code::observedRule;
            const ModuleCatalog::Field* output = fieldAt(entry.outputPath, source.outputs);
            const ModuleCatalog::Field* input = fieldAt(entry.inputPath, destination.configuration);
            if (output == nullptr || input == nullptr || !ModuleCatalog::field(mapping->sourceField, {*output})
                || !ModuleCatalog::field(mapping->destinationField, {*input})
                || mapping->sourceValue != mapping->destinationValue)
                return Code::observedRule;
            std::string rule = "Map " + mapping->sourceField + " (" + mapping->sourceValue + ") to "
                + mapping->destinationField + " (" + mapping->destinationValue + ").";
            if (Text::graphemeCount(rule) > maximumRuleCharacters)
                return Code::observedRuleLength;
            m_pages[page->second].lines.front() = rule;
            m_mappings.push_back({mapping->id, pageID(*source.firstPage), pageID(page->second), std::move(rule)});
        }
        return std::nullopt;
    }

    SetupBlueprint assemble(std::vector<SetupBlueprint::ResultBinding> results)
    {
        SetupBlueprint blueprint;
        blueprint.platform = "Make";
        for (std::size_t i = 0; i < m_invocations.size(); ++i) {
            const ModuleCatalog::Module& module = *m_invocations[i].module;
            blueprint.modules.push_back({moduleInstanceID(i), module.id, module.app, module.action, refs(module)});
        }
        blueprint.pages = std::move(m_pages);
        blueprint.test = {"Run once with one known sample.",
            "Check the intended record and output before enabling the workflow."};
        blueprint.runPlan.mode = m_plan.mode;
        blueprint.runPlan.summary = m_plan.mode == "event"
            ? "New events run after the trigger and scenario are enabled."
            : m_plan.mode == "scheduled" ? "Choose the scenario schedule and verify its starting point with one sample."
                                         : "Run this workflow when you choose; it does not monitor new records.";
        blueprint.runPlan.activation = {"Save the scenario and its account choices.",
            m_plan.mode == "manual" ? "Run it only when you choose."
                                    : "Enable it and check a new test event or scheduled run."};
        blueprint.runPlan.sources = refs(*m_invocations.front().module);
        blueprint.requirementsHash = fingerprint(m_requirements);
        blueprint.requirementBindings = std::move(m_mappings);
        blueprint.resultBindings = std::move(results);
        return blueprint;
    }

    const SetupCapabilityPlan& m_plan;
    const WorkflowRequirements& m_requirements;
    const std::vector<ModuleCatalog::Module>& m_catalogue;
    std::vector<ResolvedInvocation> m_invocations;
    SetupBlueprint::SourceTable m_sources;
    std::vector<SetupBlueprint::Page> m_pages;
    std::map<std::string, std::size_t> m_argumentPages; // "position:path" to page index
    std::vector<SetupBlueprint::RequirementBinding> m_mappings;
};

} // namespace

AnalysisError planRejected(std::string_view code)
{
    return AnalysisError("This plan needs checked setup detail: " + std::string(code) + ".");
}

std::variant<std::string_view, PlannedBlueprint> plannedBlueprint(const SetupCapabilityPlan& plan,
    const WorkflowRequirements& requirements, const std::vector<ModuleCatalog::Module>& catalogue)
{
    return PlanCompilation(plan, requirements, catalogue).run();
}

ResearchedSetup compile(const SetupCapabilityPlan& plan, const WorkflowRequirements& requirements,
    std::string_view model, Date now, const std::vector<ModuleCatalog::Module>& catalogue)
{
    auto planned = plannedBlueprint(plan, requirements, catalogue);
    if (const auto* code = std::get_if<std::string_view>(&planned))
        throw planRejected(*code);
    const PlannedBlueprint& checked = std::get<PlannedBlueprint>(planned);
    ResearchedSetup guide = checked.blueprint.compile(checked.sources, requirements, now);
    guide.model = std::string(model);
    guide.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
    guide.fingerprint = SetupResearch::fingerprint(requirements, model);
    return guide;
}

} // namespace skeinwell::SetupCapabilityCompiler
