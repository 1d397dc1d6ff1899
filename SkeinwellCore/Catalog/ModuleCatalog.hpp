#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;

// The built-in catalogue of Make modules whose configuration and output
// fields were checked against the platform's published module definitions.
// Guide preparation names modules by their catalogue id, checks that a guide
// sets or maps every required field, tells the model the checked field
// definitions, and recognises the fields a plan or binding names.
//
// The catalogue is two JSON texts compiled into the program, decoded once on
// first use. All records are immutable values read from JSON; Field,
// DynamicField, Choice and Condition can also be written with the same keys.
namespace ModuleCatalog {

// Enters every guide fingerprint: a new revision makes saved guides stale.
inline constexpr std::string_view revision = "make-2026-10-12-v3";

// One option of a field.
struct Choice {
    std::optional<std::string> title;
    // Read from "value", or from "const" when "value" is absent; always
    // written as "value".
    std::optional<std::string> value;

    nlohmann::json toJson() const;
    static Choice fromJson(const JsonReader& reader);
    friend bool operator==(const Choice&, const Choice&) = default;
};

// The value a controlling field must hold for another field to apply.
struct Condition {
    std::string field; // full path of the controlling field
    std::string value;

    nlohmann::json toJson() const;
    static Condition fromJson(const JsonReader& reader);
    friend bool operator==(const Condition&, const Condition&) = default;
};

// One flattened configuration or output field.
struct Field {
    // Dotted path from the module's root; "[]" after an array's path marks
    // one of its elements ("tags[].name").
    std::string path;
    std::string label; // as the platform shows it
    std::string type;  // empty when the definition gives none
    bool required = false;
    std::vector<Choice> choices;
    std::vector<Condition> conditions; // all must hold for the field to apply
    bool nullable = false;
    std::string format;

    nlohmann::json toJson() const;
    static Field fromJson(const JsonReader& reader);
    friend bool operator==(const Field&, const Field&) = default;
};

// A field whose options the platform fetches from the connected account.
struct DynamicField {
    std::string path; // a pointer such as "/mapper/sheetId"
    std::string resolution;
    std::vector<std::string> dependsOn; // pointers of the fields the options depend on

    nlohmann::json toJson() const;
    static DynamicField fromJson(const JsonReader& reader);
    friend bool operator==(const DynamicField&, const DynamicField&) = default;
};

// Webhook facts of an instant trigger.
struct Webhook {
    bool autoCreatable = false;
    std::optional<std::string> payloadShape; // "known" when the payload is documented
    std::string type;                        // the platform's hook type, "hook:stripe2"

    static Webhook fromJson(const JsonReader& reader);
};

struct Schema;
struct Conditional;

// A schema with its name inside the map that holds it; kept in ascending
// name order, the order in which flattening walks them.
struct NamedSchema;

// A JSON-Schema-like description of a configuration or output object, of one
// property, or of an array element.
struct Schema {
    std::optional<std::string> type;
    std::optional<std::string> title;
    std::optional<std::vector<NamedSchema>> properties;
    std::optional<std::vector<std::string>> required;
    std::optional<std::vector<Choice>> choices;          // JSON "oneOf"
    std::optional<std::vector<Conditional>> conditional; // JSON "allOf"
    // Fields shown beside this one once it is set: siblings, not children
    // (the "properties" and "required" of the schema under "x-nested").
    std::optional<std::vector<NamedSchema>> nested;
    std::optional<std::vector<std::string>> nestedRequired;
    // One array element's fields (of the schema under "items").
    std::optional<std::vector<NamedSchema>> itemProperties;
    std::optional<std::vector<std::string>> itemRequired;

    // The flattened fields of this schema's properties and branches, with
    // paths below `prefix` and `conditions` in front of every branch's own.
    std::vector<Field> fields(const std::string& prefix = {}, const std::vector<Condition>& conditions = {}) const;

    static Schema fromJson(const JsonReader& reader);
};

struct NamedSchema {
    std::string name;
    Schema schema;
};

// One branch of a schema: when every selected field holds its value, the
// fields of `result` apply at the level of the schema holding the branch.
struct Conditional {
    struct Selection {
        struct Value {
            std::optional<std::string> value; // JSON "const"
        };
        struct Entry {
            std::string name;
            Value value;
        };
        // JSON "properties": field name to required value, in name order.
        std::optional<std::vector<Entry>> properties;
    };

    Selection condition; // JSON "if"
    Schema result;       // JSON "then"

    static Conditional fromJson(const JsonReader& reader);
};

// One module of one app at the platform.
struct Module {
    std::string id;  // "webflow:listItems", what a guide names as catalogID
    std::string app; // display name, "Google Sheets"
    std::vector<std::string> aliases; // always includes the display name
    std::string action;               // as the platform shows it, "Watch New Rows"
    std::int64_t version = 0;
    std::string kind; // "action", "search", "trigger" or "instant_trigger"
    std::string checkedOn;
    std::string sourceURL;
    Schema configuration;
    std::optional<Schema> output;
    bool outputIsDynamic = false;
    // Already flattened fields: when present (even empty) they replace the
    // flattening of the schema.
    std::optional<std::vector<Field>> checkedConfigurationFields;
    std::optional<std::vector<Field>> checkedOutputFields;
    std::optional<std::vector<DynamicField>> dynamic;
    // Input shapes the platform derives from the account: a non-empty list
    // means the module's input shape needs a sample from a real account.
    std::optional<std::vector<std::string>> dynamicReferences;
    std::optional<std::string> connectionType;
    std::optional<std::vector<std::string>> connectionScopes;
    std::optional<Webhook> webhook;

    std::vector<Field> configurationFields() const;
    std::vector<Field> outputFields() const;

    static Module fromJson(const JsonReader& reader);
};

// The catalogue in load order: the first text's modules, then the second's.
// Decoded on first use, then shared read-only by every thread.
const std::vector<Module>& modules();

// The modules of one catalogue text, or none when any part of it fails to
// decode: a broken text never yields a partial list.
std::vector<Module> decodeModules(std::string_view text);
// The modules of the first text followed by those of the second, each text
// decoded on its own: no de-duplication, sorting or validation.
std::vector<Module> decodeCatalogue(std::string_view first, std::string_view second);

// The first module, in catalogue order, of `app` (any alias, ignoring case)
// whose action is exactly `action`; only for the platform Make (by name or
// domain, ignoring case). Points into `catalogue`.
const Module* definition(std::string_view app, std::string_view action, std::string_view platform,
                         const std::vector<Module>& catalogue = modules());

// The first field whose label, path or last path component equals `name`
// after keeping only the letters and digits of each, lower-cased.
std::optional<Field> field(std::string_view name, const std::vector<Field>& fields);

// The modules, in catalogue order, with an alias mentioned as a word in `text`.
std::vector<const Module*> relevant(std::string_view text);

// The checked editor notes for the modules `text` mentions, separated by an
// empty line; empty when there are none.
std::string setupUI(std::string_view text);

// The checked definitions of the modules `text` mentions, as compact JSON
// for the model within a fixed budget; empty when there are none.
std::string context(std::string_view text);

} // namespace ModuleCatalog

} // namespace skeinwell
