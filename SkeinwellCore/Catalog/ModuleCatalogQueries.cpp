#include <algorithm>
#include <span>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalogSearch.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::ModuleCatalog {

namespace {

// The model context's budget: enough for the modules of one brief without
// crowding out the rest of the request.
constexpr std::size_t contextModules = 10;
constexpr std::size_t contextConfigurationFields = 45;
constexpr std::size_t contextOutputFields = 30;
constexpr std::size_t contextBytes = 24'000;

bool isMake(std::string_view platform)
{
    const std::string lowered = Text::lowercased(platform);
    return lowered == "make" || lowered == KnownHosts::make;
}

// Lower-cased letters and digits only: "List-ID" and "list_id" name the same field.
std::string fieldNameForm(std::string_view name)
{
    std::string form;
    for (const std::string& run : Text::splitNonAlphanumeric(Text::lowercased(name)))
        form += run;
    return form;
}

// One compiled pattern per distinct alias of the catalogue, built once.
const std::map<std::string, std::optional<Regex>, std::less<>>& aliasPatterns()
{
    static const auto patterns = [] {
        std::map<std::string, std::optional<Regex>, std::less<>> table;
        for (const Module& module : modules())
            for (const std::string& alias : module.aliases)
                if (!table.contains(alias))
                    table.emplace(alias, aliasPattern(alias));
        return table;
    }();
    return patterns;
}

// What the Make editor shows for these modules, checked by hand; the model
// cannot see the editor and would otherwise guess at its controls. Each
// note's last line ends with the reference address.
constexpr std::string_view webflowNoteLines[] = {
    "Checked Make UI for Webflow Watch Events (2026-10-07):",
    "The module has Webhook and an Add button. Add opens Create a webhook with Webhook name,",
    "Connection, Site ID and Trigger Type, then Save. Trigger Type offers Collection Item Created",
    "and Collection Item Changed as separate choices. For new items choose Collection Item Created.",
    "Do not claim a single selection subscribes to both. The scenario toolbar shows Immediately as",
    "data arrives and an Inactive toggle. This verifies visible controls only, not delivery or account",
    "fields. Use a test event to inspect the actual payload. Reference: ",
};

constexpr std::string_view mailchimpNoteLines[] = {
    "Make Mailchimp Add/Remove Member Tags setup, established during the owner's October 2026",
    "setup tests and checked against the connector field definitions:",
    "List ID selects the Mailchimp audience; turn Map off to choose an audience from the dropdown.",
    "Beside Tags, turn Map off, then click Add item to create one tag entry. Its fields are Name and",
    "Status. Type the intended tag name in Name; choose Add from Status (visible label).",
    "Add is the UI label for internal value active. Do not tell the user to type Add (active).",
    "For several tags, add separate entries; never paste a whole response or a list into Name.",
    "These are reusable editor instructions, not confirmation of any account's configured values.",
    "Connector reference: ",
};

std::string note(std::span<const std::string_view> lines, std::string_view slug)
{
    std::string text;
    for (std::string_view line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text + "https://" + std::string(KnownHosts::makeModulePages) + "/" + std::string(slug);
}

// Each note with the module whose id brings it, in the order they are given.
const std::vector<std::pair<std::string_view, std::string>>& notes()
{
    static const std::vector<std::pair<std::string_view, std::string>> table = {
        {"webflow:watchSites", note(webflowNoteLines, "webflow")},
        {"mailchimp:addRemoveATag", note(mailchimpNoteLines, "mailchimp")},
    };
    return table;
}

nlohmann::json contextField(const Field& field)
{
    nlohmann::json choices = nlohmann::json::array();
    for (const Choice& choice : field.choices)
        choices.push_back({{"label", choice.title.value_or("")}, {"value", choice.value.value_or("")}});
    return {
        {"path", field.path},
        {"label", field.label},
        {"type", field.type},
        {"required", field.required},
        {"nullable", field.nullable},
        {"choices", std::move(choices)},
        {"conditions", toJsonArray(field.conditions)},
    };
}

// Object and array entries that nobody must set are containers the model
// cannot configure; they only use up the budget.
bool worthTelling(const Field& field) { return field.required || (field.type != "object" && field.type != "array"); }

nlohmann::json contextModule(const Module& module)
{
    nlohmann::json configuration = nlohmann::json::array();
    std::size_t told = 0;
    for (const Field& field : module.configurationFields()) {
        if (!worthTelling(field))
            continue;
        if (++told <= contextConfigurationFields)
            configuration.push_back(contextField(field));
    }
    const std::vector<Field> outputs = module.outputFields();
    nlohmann::json output = nlohmann::json::array();
    for (std::size_t i = 0; i < std::min(outputs.size(), contextOutputFields); ++i)
        output.push_back(contextField(outputs[i]));
    nlohmann::json dynamic = nlohmann::json::array();
    if (module.dynamic)
        dynamic = toJsonArray(*module.dynamic);
    return {
        {"id", module.id},
        {"app", module.app},
        {"action", module.action},
        {"kind", module.kind},
        {"checkedOn", module.checkedOn},
        {"sourceURL", module.sourceURL},
        {"version", module.version},
        {"configurationFields", std::move(configuration)},
        {"configurationTruncated", told > contextConfigurationFields},
        {"outputFields", std::move(output)},
        {"outputTruncated", outputs.size() > contextOutputFields},
        {"outputIsDynamic", module.outputIsDynamic},
        {"dynamic", std::move(dynamic)},
        {"dynamicShapeRequiresAccountSample", module.dynamicReferences && !module.dynamicReferences->empty()},
    };
}

} // namespace

const Module* definition(std::string_view app, std::string_view action, std::string_view platform,
                         const std::vector<Module>& catalogue)
{
    if (!isMake(platform))
        return nullptr;
    const std::string lowerApp = Text::lowercased(app);
    const auto match = std::find_if(catalogue.begin(), catalogue.end(), [&](const Module& module) {
        return module.action == action && std::any_of(module.aliases.begin(), module.aliases.end(), [&](const std::string& alias) {
                   return Text::lowercased(alias) == lowerApp;
               });
    });
    return match == catalogue.end() ? nullptr : &*match;
}

std::optional<Field> field(std::string_view name, const std::vector<Field>& fields)
{
    const std::string wanted = fieldNameForm(name);
    const auto match = std::find_if(fields.begin(), fields.end(), [&wanted](const Field& field) {
        return fieldNameForm(field.label) == wanted || fieldNameForm(field.path) == wanted ||
               fieldNameForm(lastPathComponent(field.path)) == wanted;
    });
    return match == fields.end() ? std::nullopt : std::optional(*match);
}

std::vector<const Module*> relevant(std::string_view text)
{
    const auto& patterns = aliasPatterns();
    std::map<std::string_view, bool> mentioned; // each alias searched once per text
    const auto mentions = [&](const std::string& alias) {
        auto known = mentioned.find(alias);
        if (known == mentioned.end()) {
            const std::optional<Regex>& pattern = patterns.find(alias)->second;
            known = mentioned.emplace(alias, pattern && pattern->search(text)).first;
        }
        return known->second;
    };
    std::vector<const Module*> found;
    for (const Module& module : modules())
        if (std::any_of(module.aliases.begin(), module.aliases.end(), mentions))
            found.push_back(&module);
    return found;
}

std::string setupUI(std::string_view text)
{
    const std::vector<const Module*> mentioned = relevant(text);
    const auto has = [&mentioned](std::string_view id) {
        return std::any_of(mentioned.begin(), mentioned.end(), [id](const Module* module) { return module->id == id; });
    };
    std::string shown;
    for (const auto& [id, note] : notes()) {
        if (!has(id))
            continue;
        if (!shown.empty())
            shown += "\n\n";
        shown += note;
    }
    return shown;
}

std::string context(std::string_view text)
{
    const std::vector<const Module*> mentioned = relevant(text);
    const JsonWriter writer = JsonWriter::canonical();
    // The array's compact form is "[" + its elements' forms joined by "," +
    // "]", so the budget is kept without serialising the array again per module.
    std::string elements;
    for (std::size_t i = 0; i < std::min(mentioned.size(), contextModules); ++i) {
        const std::string element = writer.write(contextModule(*mentioned[i]));
        const std::size_t size = elements.size() + (elements.empty() ? 0 : 1) + element.size() + 2;
        if (size > contextBytes)
            break;
        if (!elements.empty())
            elements += ',';
        elements += element;
    }
    return elements.empty() ? std::string() : "[" + elements + "]";
}

} // namespace skeinwell::ModuleCatalog
