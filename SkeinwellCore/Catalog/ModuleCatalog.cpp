#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"

#include <algorithm>

#include "SkeinwellCore/Catalog/ModuleCatalogTexts.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell::ModuleCatalog {

namespace {

// A JSON object of named schemas. nlohmann keeps object members in
// ascending key order, which is the order flattening walks them in.
std::optional<std::vector<NamedSchema>> namedSchemas(const JsonReader& reader, std::string_view key)
{
    const std::optional<JsonReader> object = reader.optionalObject(key);
    if (!object)
        return std::nullopt;
    std::vector<NamedSchema> schemas;
    for (const auto& [name, value] : object->json().items())
        schemas.push_back({name, Schema::fromJson(JsonReader(value, object->path() + "." + name))});
    return schemas;
}

bool names(const std::optional<std::vector<std::string>>& required, const std::string& name)
{
    return required && std::find(required->begin(), required->end(), name) != required->end();
}

// One level of named schemas: each becomes a field, followed by its own
// properties and branches, the fields it reveals beside itself, and the
// fields of one of its array elements.
void walk(const std::optional<std::vector<NamedSchema>>& schemas, const std::optional<std::vector<std::string>>& required,
          const std::string& prefix, const std::vector<Condition>& conditions, std::vector<Field>& out)
{
    if (!schemas)
        return;
    for (const auto& [name, child] : *schemas) {
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        out.push_back({
            .path = path,
            .label = child.title.value_or(name),
            .type = child.type.value_or(std::string()),
            .required = names(required, name),
            .choices = child.choices.value_or(std::vector<Choice>()),
            .conditions = conditions,
            .nullable = false,
            .format = {},
        });
        std::vector<Field> own = child.fields(path, conditions);
        out.insert(out.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        walk(child.nested, child.nestedRequired, prefix, conditions, out);
        walk(child.itemProperties, child.itemRequired, path + "[]", conditions, out);
    }
}

std::vector<Module> moduleList(const nlohmann::json& array)
{
    if (!array.is_array())
        throw DecodingError({}, "The catalogue is not a list of modules.");
    std::vector<Module> list;
    list.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely on "[" + std::string.
        std::string path("[");
        path += std::to_string(i);
        path += ']';
        list.push_back(Module::fromJson(JsonReader(array[i], path)));
    }
    return list;
}

} // namespace

nlohmann::json Choice::toJson() const
{
    nlohmann::json object = nlohmann::json::object();
    setIfPresent(object, "title", title);
    setIfPresent(object, "value", value);
    return object;
}

Choice Choice::fromJson(const JsonReader& reader)
{
    return {
        .title = reader.optionalString("title"),
        .value = reader.has("value") ? reader.optionalString("value") : reader.optionalString("const"),
    };
}

nlohmann::json Condition::toJson() const { return {{"field", field}, {"value", value}}; }

Condition Condition::fromJson(const JsonReader& reader) { return {reader.string("field"), reader.string("value")}; }

nlohmann::json Field::toJson() const
{
    return {
        {"path", path},
        {"label", label},
        {"type", type},
        {"required", required},
        {"choices", toJsonArray(choices)},
        {"conditions", toJsonArray(conditions)},
        {"nullable", nullable},
        {"format", format},
    };
}

Field Field::fromJson(const JsonReader& reader)
{
    return {
        .path = reader.string("path"),
        .label = reader.string("label"),
        .type = reader.string("type"),
        .required = reader.boolean("required"),
        .choices = reader.objects("choices", Choice::fromJson),
        .conditions = reader.objects("conditions", Condition::fromJson),
        .nullable = reader.boolean("nullable"),
        .format = reader.string("format"),
    };
}

nlohmann::json DynamicField::toJson() const
{
    return {{"path", path}, {"resolution", resolution}, {"dependsOn", dependsOn}};
}

DynamicField DynamicField::fromJson(const JsonReader& reader)
{
    return {reader.string("path"), reader.string("resolution"), reader.strings("dependsOn")};
}

Webhook Webhook::fromJson(const JsonReader& reader)
{
    return {reader.boolean("autoCreatable"), reader.optionalString("payloadShape"), reader.string("type")};
}

Schema Schema::fromJson(const JsonReader& reader)
{
    Schema schema{
        .type = reader.optionalString("type"),
        .title = reader.optionalString("title"),
        .properties = namedSchemas(reader, "properties"),
        .required = reader.optionalStrings("required"),
        .choices = reader.optionalObjects("oneOf", Choice::fromJson),
        .conditional = reader.optionalObjects("allOf", Conditional::fromJson),
        .nested = std::nullopt,
        .nestedRequired = std::nullopt,
        .itemProperties = std::nullopt,
        .itemRequired = std::nullopt,
    };
    // Both are complete schemas (and must decode as such), but only their
    // fields matter: their own title, type and branches describe nothing
    // the platform shows.
    if (std::optional<Schema> nested = reader.optionalObject("x-nested", Schema::fromJson)) {
        schema.nested = std::move(nested->properties);
        schema.nestedRequired = std::move(nested->required);
    }
    if (std::optional<Schema> items = reader.optionalObject("items", Schema::fromJson)) {
        schema.itemProperties = std::move(items->properties);
        schema.itemRequired = std::move(items->required);
    }
    return schema;
}

std::vector<Field> Schema::fields(const std::string& prefix, const std::vector<Condition>& conditions) const
{
    std::vector<Field> out;
    walk(properties, required, prefix, conditions, out);
    if (!conditional)
        return out;
    for (const Conditional& branch : *conditional) {
        std::vector<Condition> branchConditions = conditions;
        if (branch.condition.properties)
            for (const auto& [name, selected] : *branch.condition.properties)
                if (selected.value)
                    branchConditions.push_back({prefix.empty() ? name : prefix + "." + name, *selected.value});
        std::vector<Field> added = branch.result.fields(prefix, branchConditions);
        out.insert(out.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    return out;
}

Conditional Conditional::fromJson(const JsonReader& reader)
{
    const JsonReader selection = reader.object("if");
    Selection condition;
    if (const std::optional<JsonReader> properties = selection.optionalObject("properties")) {
        condition.properties.emplace();
        for (const auto& [name, value] : properties->json().items()) {
            const JsonReader entry(value, properties->path() + "." + name);
            condition.properties->push_back({name, {entry.optionalString("const")}});
        }
    }
    return {std::move(condition), Schema::fromJson(reader.object("then"))};
}

Module Module::fromJson(const JsonReader& reader)
{
    return {
        .id = reader.string("id"),
        .app = reader.string("app"),
        .aliases = reader.strings("aliases"),
        .action = reader.string("action"),
        .version = reader.integer("version"),
        .kind = reader.string("kind"),
        .checkedOn = reader.string("checkedOn"),
        .sourceURL = reader.string("sourceURL"),
        .configuration = Schema::fromJson(reader.object("configuration")),
        .output = reader.optionalObject("output", Schema::fromJson),
        .outputIsDynamic = reader.boolean("outputIsDynamic"),
        .checkedConfigurationFields = reader.optionalObjects("checkedConfigurationFields", Field::fromJson),
        .checkedOutputFields = reader.optionalObjects("checkedOutputFields", Field::fromJson),
        .dynamic = reader.optionalObjects("dynamic", DynamicField::fromJson),
        .dynamicReferences = reader.optionalStrings("dynamicReferences"),
        .connectionType = reader.optionalString("connectionType"),
        .connectionScopes = reader.optionalStrings("connectionScopes"),
        .webhook = reader.optionalObject("webhook", Webhook::fromJson),
    };
}

std::vector<Field> Module::configurationFields() const
{
    return checkedConfigurationFields ? *checkedConfigurationFields : configuration.fields();
}

std::vector<Field> Module::outputFields() const
{
    if (checkedOutputFields)
        return *checkedOutputFields;
    return output ? output->fields() : std::vector<Field>();
}

std::vector<Module> decodeModules(std::string_view text)
{
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        return moduleList(parsed);
    } catch (const DecodingError&) {
        // A broken text contributes nothing rather than a partial list;
        // the other text still loads.
        return {};
    }
}

std::vector<Module> decodeCatalogue(std::string_view first, std::string_view second)
{
    std::vector<Module> list = decodeModules(first);
    std::vector<Module> rest = decodeModules(second);
    list.insert(list.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return list;
}

const std::vector<Module>& modules()
{
    static const std::vector<Module> catalogue = decodeCatalogue(ModuleCatalogTexts::core, ModuleCatalogTexts::extended);
    return catalogue;
}

} // namespace skeinwell::ModuleCatalog
