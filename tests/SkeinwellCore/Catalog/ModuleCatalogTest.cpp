#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalogTexts.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/ModuleCatalogCheck.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using ModuleCatalog::Field;
using ModuleCatalog::Module;
using Step = ResearchedSetup::Step;
using Binding = ResearchedSetup::Binding;

const Module& catalogued(std::string_view id)
{
    const auto& all = ModuleCatalog::modules();
    const auto found = std::find_if(all.begin(), all.end(), [id](const Module& module) { return module.id == id; });
    if (found == all.end())
        throw std::runtime_error("no module " + std::string(id));
    return *found;
}

std::vector<std::string> idsOf(const std::vector<const Module*>& modules)
{
    std::vector<std::string> ids;
    for (const Module* module : modules)
        ids.push_back(module->id);
    return ids;
}

std::vector<std::string> pathsOf(const std::vector<Field>& fields)
{
    std::vector<std::string> paths;
    for (const Field& field : fields)
        paths.push_back(field.path);
    return paths;
}

// The distinct (path, label) pairs of a checked list in list order, without
// the section entries.
std::vector<std::pair<std::string, std::string>> distinctFields(const std::vector<Field>& fields)
{
    static const std::vector<std::string> sections = {"parameters", "mapper", "data", "flags", "outputs", "filters", "restore"};
    std::vector<std::pair<std::string, std::string>> distinct;
    for (const Field& field : fields) {
        if (std::find(sections.begin(), sections.end(), field.path) != sections.end())
            continue;
        const std::pair entry(field.path, field.label);
        if (std::find(distinct.begin(), distinct.end(), entry) == distinct.end())
            distinct.push_back(entry);
    }
    return distinct;
}

// ---------------------------------------------------------------------------
// The built-in data.

struct ExpectedModule {
    std::string id;
    std::string app;
    std::vector<std::string> aliases;
    std::string action;
    std::int64_t version;
    std::string kind;
    std::string checkedOn;
    bool outputIsDynamic;
    std::optional<std::string> connectionType;
    std::string directoryPath;
    std::size_t configuration;
    std::size_t required;
    std::size_t output;
};

const std::vector<ExpectedModule>& expectedModules()
{
    static const std::vector<ExpectedModule> table = {
        {"webflow:listItems", "Webflow", {"Webflow", "Webflow CMS"}, "List Items", 2, "search", "2026-10-07", true, std::nullopt, "/webflow", 5, 3, 0},
        {"memberstack:getMember", "Memberstack", {"Memberstack"}, "Get a Member", 2, "action", "2026-10-07", false, std::nullopt, "/memberstack", 1, 1, 9},
        {"mailchimp:getASubscriber", "Mailchimp", {"Mailchimp"}, "Get a Subscriber", 2, "action", "2026-10-07", true, std::nullopt, "/mailchimp-modules", 7, 7, 0},
        {"mailchimp:addRemoveATag", "Mailchimp", {"Mailchimp"}, "Add/Remove Member Tags", 2, "action", "2026-10-07", false, std::nullopt, "/mailchimp-modules", 5, 4, 0},
        {"webflow:watchSites", "Webflow", {"Webflow", "Webflow CMS"}, "Watch Events", 2, "instant_trigger", "2026-10-07", true, std::nullopt, "/webflow", 8, 1, 0},
        {"stripe:watchEvents", "Stripe", {"Stripe"}, "Watch Events", 1, "instant_trigger", "2026-10-12", true, "", "/stripe", 8, 1, 0},
        {"stripe:retrieveCustomer", "Stripe", {"Stripe"}, "Retrieve a Customer", 1, "action", "2026-10-12", false, "account:stripe,stripe2", "/stripe", 10, 2, 90},
        {"stripe:retrieveInvoice", "Stripe", {"Stripe"}, "Retrieve an Invoice", 1, "action", "2026-10-12", false, "account:stripe,stripe2", "/stripe", 9, 2, 137},
        {"google-sheets:watchRows", "Google Sheets", {"Google Sheets", "Sheets"}, "Watch New Rows", 2, "trigger", "2026-10-12", true, "account:google", "/google-sheets", 34, 25, 0},
        {"google-sheets:addRow", "Google Sheets", {"Google Sheets", "Sheets"}, "Add a Row", 2, "action", "2026-10-12", false, "account:google", "/google-sheets", 50, 42, 10},
        {"google-sheets:updateRow", "Google Sheets", {"Google Sheets", "Sheets"}, "Update a Row", 2, "action", "2026-10-12", false, "account:google", "/google-sheets", 55, 48, 5},
        {"google-sheets:filterRows", "Google Sheets", {"Google Sheets", "Sheets"}, "Search Rows", 2, "search", "2026-10-12", true, "account:google", "/google-sheets", 204, 12, 0},
    };
    return table;
}

// Each embedded text must decode by itself: at run time a broken one would
// silently contribute nothing.
TEST(ModuleCatalogData, EachEmbeddedTextDecodesCompletely)
{
    EXPECT_EQ(ModuleCatalog::decodeModules(ModuleCatalogTexts::core).size(), 5u);
    EXPECT_EQ(ModuleCatalog::decodeModules(ModuleCatalogTexts::extended).size(), 7u);
    EXPECT_EQ(ModuleCatalog::revision, "make-2026-10-12-v3");
}

TEST(ModuleCatalogData, ModulesMatchTheCheckedDefinitions)
{
    const auto& modules = ModuleCatalog::modules();
    ASSERT_EQ(modules.size(), expectedModules().size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const Module& module = modules[i];
        const ExpectedModule& expected = expectedModules()[i];
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(module.id, expected.id);
        EXPECT_EQ(module.app, expected.app);
        EXPECT_EQ(module.aliases, expected.aliases);
        EXPECT_EQ(module.action, expected.action);
        EXPECT_EQ(module.version, expected.version);
        EXPECT_EQ(module.kind, expected.kind);
        EXPECT_EQ(module.checkedOn, expected.checkedOn);
        EXPECT_EQ(module.outputIsDynamic, expected.outputIsDynamic);
        EXPECT_EQ(module.connectionType, expected.connectionType);
        EXPECT_EQ(module.sourceURL, "https://" + std::string(KnownHosts::makeModulePages) + expected.directoryPath);

        const std::vector<Field> configuration = module.configurationFields();
        EXPECT_EQ(configuration.size(), expected.configuration);
        EXPECT_EQ(std::count_if(configuration.begin(), configuration.end(), [](const Field& field) { return field.required; }),
                  static_cast<std::ptrdiff_t>(expected.required));
        EXPECT_EQ(module.outputFields().size(), expected.output);
        for (const Field& field : configuration) {
            EXPECT_FALSE(field.nullable);
            EXPECT_EQ(field.format, "");
        }
    }
}

// A recipe built on these modules cites their pages; an address the source
// policy refuses would make it silently never apply.
TEST(ModuleCatalogData, EveryAddressPassesTheDocumentationSourcePolicy)
{
    for (const Module& module : ModuleCatalog::modules()) {
        SCOPED_TRACE(module.id);
        EXPECT_TRUE(SetupResearch::official(module.sourceURL));
        EXPECT_TRUE(SetupResearch::sourceSupports(module.app, module.sourceURL, "Make"));
    }
    const std::string notes = ModuleCatalog::setupUI("Webflow and Mailchimp");
    for (const auto& [app, slug] : {std::pair("Webflow", "/webflow"), std::pair("Mailchimp", "/mailchimp")}) {
        const std::string url = "https://" + std::string(KnownHosts::makeModulePages) + slug;
        EXPECT_NE(notes.find(url), std::string::npos) << url;
        EXPECT_TRUE(SetupResearch::sourceSupports(app, url, "Make")) << url;
    }
}

TEST(ModuleCatalogData, ExtendedModulesCarryTheirPlatformFacts)
{
    for (std::size_t i = 5; i < 12; ++i) {
        const Module& module = ModuleCatalog::modules()[i];
        SCOPED_TRACE(module.id);
        EXPECT_EQ(module.connectionScopes, std::vector<std::string>());
        const bool sheetInput = module.id == "google-sheets:addRow" || module.id == "google-sheets:updateRow";
        ASSERT_TRUE(module.dynamicReferences);
        EXPECT_EQ(module.dynamicReferences->size(), sheetInput ? 4u : 0u);
        EXPECT_EQ(module.webhook.has_value(), module.id == "stripe:watchEvents");
    }
    const ModuleCatalog::Webhook& webhook = *catalogued("stripe:watchEvents").webhook;
    EXPECT_FALSE(webhook.autoCreatable);
    EXPECT_EQ(webhook.payloadShape, "known");
    EXPECT_EQ(webhook.type, "hook:stripe2");

    const auto pointers = [](std::string_view id) {
        std::vector<std::string> paths;
        for (const ModuleCatalog::DynamicField& dynamic : catalogued(id).dynamic.value_or(std::vector<ModuleCatalog::DynamicField>())) {
            EXPECT_EQ(dynamic.resolution, "options");
            EXPECT_FALSE(dynamic.dependsOn.empty());
            paths.push_back(dynamic.path);
        }
        return paths;
    };
    using Paths = std::vector<std::string>;
    EXPECT_EQ(pointers("stripe:watchEvents"), Paths());
    EXPECT_EQ(pointers("stripe:retrieveCustomer"), Paths({"/mapper/customer"}));
    EXPECT_EQ(pointers("stripe:retrieveInvoice"), Paths());
    EXPECT_EQ(pointers("google-sheets:watchRows"),
              Paths({"/parameters/spreadsheetId", "/parameters/sheetId", "/parameters/sharedDrive", "/data"}));
    for (std::string_view id : {"google-sheets:addRow", "google-sheets:updateRow"})
        EXPECT_EQ(pointers(id), Paths({"/mapper/spreadsheetId", "/mapper/sheetId", "/mapper/sharedDrive"}));
    EXPECT_EQ(pointers("google-sheets:filterRows"),
              Paths({"/mapper/spreadsheetId", "/mapper/sheetId", "/mapper/filter", "/mapper/orderBy"}));
}

TEST(ModuleCatalogData, CheckedListsNameTheDirectorysFieldsInLayoutOrder)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Pairs rowFieldsTail = {
        {"mapper.includesHeaders", "Table contains headers"},
        {"mapper.useColumnHeaders", "Use column headers as IDs of the columns"},
        {"mapper.tableFirstRow", "Column range"},
        {"mapper.useDomainAdminAccess", "Use Domain Admin Access"},
        {"mapper.sharedDrive", "Shared Drive"},
        {"mapper.spreadsheetId", "Spreadsheet ID"},
    };
    const auto addRowTail = [&](Pairs head) {
        head.insert(head.end(), rowFieldsTail.begin(), rowFieldsTail.end());
        return head;
    };
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"stripe:watchEvents", {{"parameters.__IMTHOOK__", "Webhook"}}},
        {"stripe:retrieveCustomer",
         {{"parameters.__IMTCONN__", "Connection"}, {"mapper.customer", "Customer ID"}, {"mapper.expand", "Expand"}}},
        {"stripe:retrieveInvoice", {{"parameters.__IMTCONN__", "Connection"}, {"mapper.invoice", "Invoice ID"}}},
        {"google-sheets:watchRows",
         {{"parameters.__IMTCONN__", "Connection"},
          {"parameters.mode", "Search Method"},
          {"parameters.includesHeaders", "Table contains headers"},
          {"parameters.limit", "Limit"},
          {"parameters.valueRenderOption", "Value render option"},
          {"parameters.dateTimeRenderOption", "Date and time render option"},
          {"parameters.from", "Drive"},
          {"parameters.spreadsheetId", "Spreadsheet ID"},
          {"parameters.sheetId", "Sheet Name"},
          {"parameters.useDomainAdminAccess", "Use Domain Admin Access"},
          {"parameters.sharedDrive", "Shared Drive"},
          {"parameters.tableFirstRow", "Row with headers"},
          {"parameters.tableFirstRow", "First table row"}}},
        {"google-sheets:addRow",
         addRowTail({{"parameters.__IMTCONN__", "Connection"},
                     {"mapper.mode", "Search Method"},
                     {"mapper.insertUnformatted", "Unformatted"},
                     {"mapper.valueInputOption", "Value input option"},
                     {"mapper.insertDataOption", "Insert data option"},
                     {"mapper.from", "Drive"},
                     {"mapper.spreadsheetId", "Spreadsheet Name"},
                     {"mapper.sheetId", "Sheet Name"}})},
        {"google-sheets:updateRow",
         addRowTail({{"parameters.__IMTCONN__", "Connection"},
                     {"mapper.mode", "Search Method"},
                     {"mapper.valueInputOption", "Value input option"},
                     {"mapper.from", "Drive"},
                     {"mapper.spreadsheetId", "Spreadsheet Name"},
                     {"mapper.sheetId", "Sheet Name"},
                     {"mapper.rowNumber", "Row number"}})},
        {"google-sheets:filterRows",
         {{"parameters.__IMTCONN__", "Connection"},
          {"mapper.from", "Search Method"},
          {"mapper.valueRenderOption", "Value render option"},
          {"mapper.dateTimeRenderOption", "Date and time render option"},
          {"mapper.limit", "Limit"},
          {"mapper.spreadsheetId", "Spreadsheet Name"},
          {"mapper.sheetId", "Sheet Name"},
          {"mapper.includesHeaders", "Table contains headers"},
          {"mapper.tableFirstRow", "Column range"},
          {"mapper.filter", "Filter"},
          {"mapper.orderBy", "Order by"},
          {"mapper.fieldType", "Field Type"},
          {"mapper.sortOrder", "Sort order"},
          {"mapper.spreadsheetId", "Spreadsheet ID"}}},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(distinctFields(catalogued(id).configurationFields()), expected) << id;

    // Section entries are labelled with their own paths and never required.
    for (std::size_t i = 5; i < 12; ++i)
        for (const Field& field : ModuleCatalog::modules()[i].configurationFields())
            if (field.path.find('.') == std::string::npos) {
                EXPECT_EQ(field.label, field.path);
                EXPECT_FALSE(field.required);
            }
}

TEST(ModuleCatalogData, OutputListsFollowTheServicesObjects)
{
    using Paths = std::vector<std::string>;
    EXPECT_EQ(pathsOf(catalogued("google-sheets:addRow").outputFields()),
              Paths({"spreadsheetId", "tableRange", "updates", "updates.spreadsheetId", "updates.updatedRange",
                     "updates.updatedRows", "updates.updatedColumns", "updates.updatedCells", "sheetName", "rowNumber"}));
    EXPECT_EQ(pathsOf(catalogued("google-sheets:updateRow").outputFields()),
              Paths({"spreadsheetId", "updatedRange", "updatedRows", "updatedColumns", "updatedCells"}));
    EXPECT_EQ(pathsOf(catalogued("memberstack:getMember").outputFields()),
              Paths({"auth", "auth.email", "customFields", "id", "loginRedirect", "metaData", "permissions",
                     "planConnections", "profileImage"}));

    const Paths customer = pathsOf(catalogued("stripe:retrieveCustomer").outputFields());
    EXPECT_EQ(Paths(customer.begin(), customer.begin() + 4), Paths({"id", "object", "address", "address.city"}));
    EXPECT_EQ(customer.back(), "tax_ids.url");
    // Every nested path hangs below a listed object or array.
    for (std::string_view id : {"stripe:retrieveCustomer", "stripe:retrieveInvoice"}) {
        const std::vector<Field> fields = catalogued(id).outputFields();
        for (const Field& field : fields) {
            const std::size_t dot = field.path.rfind('.');
            if (dot == std::string::npos)
                continue;
            std::string parent = field.path.substr(0, dot);
            const bool element = parent.ends_with("[]");
            if (element)
                parent.resize(parent.size() - 2);
            const auto holder = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.path == parent; });
            ASSERT_NE(holder, fields.end()) << field.path;
            EXPECT_EQ(holder->type, element ? "array" : "object") << field.path;
        }
    }
}

// ---------------------------------------------------------------------------
// Flattening.

TEST(ModuleCatalogFlattening, NestedFieldsAreSiblingsAndArrayElementsAreMarked)
{
    const std::vector<Field> fields = catalogued("mailchimp:addRemoveATag").configurationFields();
    ASSERT_EQ(fields.size(), 5u);
    const std::vector<std::tuple<std::string, std::string, std::string, bool>> expected = {
        {"list", "List ID", "string", true},      {"email", "Email", "string", true},        {"tags", "Tags", "array", false},
        {"tags[].name", "Name", "string", true}, {"tags[].status", "Status", "string", true},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(std::tuple(fields[i].path, fields[i].label, fields[i].type, fields[i].required), expected[i]);
        EXPECT_TRUE(fields[i].conditions.empty());
    }
    EXPECT_EQ(fields[4].choices, (std::vector<ModuleCatalog::Choice>{{"Add", "active"}, {"Delete", "inactive"}}));
}

TEST(ModuleCatalogFlattening, BranchesAddTheirConditions)
{
    const std::vector<Field> fields = catalogued("webflow:listItems").configurationFields();
    using Conditions = std::vector<ModuleCatalog::Condition>;
    const std::vector<std::tuple<std::string, std::string, bool, Conditions>> expected = {
        {"limit", "Limit", false, {}},
        {"select", "Enter Collection ID", true, {}},
        {"site_id", "Site", true, {{"select", "automatic"}}},
        {"collection_id", "Collection", true, {{"select", "automatic"}}},
        {"collection_id", "Collection ID", false, {{"select", "manual"}}},
    };
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(std::tuple(fields[i].path, fields[i].label, fields[i].required, fields[i].conditions), expected[i]);

    // Below a prefix, branch conditions name the controlling field's full path.
    const std::vector<Field> prefixed = catalogued("webflow:listItems").configuration.fields("mapper", {{"mode", "on"}});
    EXPECT_EQ(prefixed[2].path, "mapper.site_id");
    EXPECT_EQ(prefixed[2].conditions, (Conditions{{"mode", "on"}, {"mapper.select", "automatic"}}));
}

TEST(ModuleCatalogFlattening, ObjectPropertiesFlattenBelowTheirParent)
{
    const std::vector<Field> fields = catalogued("webflow:watchSites").configurationFields();
    EXPECT_EQ(pathsOf(fields), (std::vector<std::string>{"data", "filters", "flags", "mapper", "outputs", "parameters",
                                                         "parameters.__IMTHOOK__", "restore"}));
    EXPECT_EQ(fields[6].label, "Webhook");
    EXPECT_TRUE(fields[6].required);
    EXPECT_EQ(fields[0].label, "data"); // no title: the name
}

// ---------------------------------------------------------------------------
// Decoding rules.

nlohmann::json minimalModule(std::string id = "acme:doThing", std::string action = "Do Thing")
{
    return {
        {"id", id},
        {"app", "Acme"},
        {"aliases", {"Acme"}},
        {"action", action},
        {"version", 1},
        {"kind", "action"},
        {"checkedOn", "2026-10-12"},
        {"sourceURL", "https://apps.make.com/acme"},
        {"configuration",
         {{"type", "object"}, {"properties", {{"mode", {{"type", "string"}, {"title", "Mode"}, {"oneOf", nlohmann::json::array()}}}}}}},
        {"outputIsDynamic", false},
    };
}

std::string textOf(const nlohmann::json& module) { return nlohmann::json::array({module}).dump(); }

TEST(ModuleCatalogDecoding, RulesOfTheTexts)
{
    using Edit = std::function<void(nlohmann::json&)>;
    using Check = std::function<void(const Module&)>;
    struct Case {
        std::string name;
        Edit edit;
        bool decodes;
        Check check;
    };
    const auto choice = [](nlohmann::json value) {
        return [value](nlohmann::json& module) { module["configuration"]["properties"]["mode"]["oneOf"] = {value}; };
    };
    const auto firstChoice = [](const Module& module) { return module.configurationFields().at(0).choices.at(0); };
    const std::vector<Case> cases = {
        {"null output is no output", [](nlohmann::json& m) { m["output"] = nullptr; }, true,
         [](const Module& m) { EXPECT_FALSE(m.output); }},
        {"string version", [](nlohmann::json& m) { m["version"] = "2"; }, false, {}},
        {"fractional version", [](nlohmann::json& m) { m["version"] = 1.5; }, false, {}},
        {"missing aliases", [](nlohmann::json& m) { m.erase("aliases"); }, false, {}},
        {"null required key", [](nlohmann::json& m) { m["kind"] = nullptr; }, false, {}},
        {"number where a title belongs", [](nlohmann::json& m) { m["configuration"]["properties"]["mode"]["title"] = 3; }, false, {}},
        {"value beats const", choice({{"title", "On"}, {"value", "1"}, {"const", "x"}}), true,
         [&](const Module& m) { EXPECT_EQ(firstChoice(m), (ModuleCatalog::Choice{"On", "1"})); }},
        {"const alone", choice({{"title", "On"}, {"const", "x"}}), true,
         [&](const Module& m) { EXPECT_EQ(firstChoice(m).value, "x"); }},
        {"null value falls back to const", choice({{"value", nullptr}, {"const", "x"}}), true,
         [&](const Module& m) { EXPECT_EQ(firstChoice(m), (ModuleCatalog::Choice{std::nullopt, "x"})); }},
        {"boolean const", choice({{"title", "On"}, {"const", true}}), false, {}},
        {"undeclared keys", [](nlohmann::json& m) {
             auto& mode = m["configuration"]["properties"]["mode"];
             mode["description"] = "Pick one";
             mode["default"] = 4;
             mode["x-fetch"] = {{"url", "rpc://modes"}};
             m["somethingNew"] = {1, 2};
         }, true, [](const Module& m) { EXPECT_EQ(m.configurationFields().size(), 1u); }},
        {"empty checked list replaces the schema", [](nlohmann::json& m) { m["checkedConfigurationFields"] = nlohmann::json::array(); },
         true, [](const Module& m) { EXPECT_TRUE(m.configurationFields().empty()); }},
        {"checked field missing a key", [](nlohmann::json& m) {
             m["checkedOutputFields"] = {{{"path", "id"}, {"label", "ID"}, {"type", "string"}, {"required", false},
                                          {"choices", nlohmann::json::array()}, {"conditions", nlohmann::json::array()},
                                          {"nullable", false}}};
         }, false, {}},
        {"nested schema decodes whole, keeps only its fields", [](nlohmann::json& m) {
             m["configuration"]["properties"]["mode"]["x-nested"] = {
                 {"title", "ignored"}, {"properties", {{"extra", {{"type", "number"}}}}}, {"required", {"extra"}},
                 {"allOf", {{{"if", {{"properties", {{"mode", {{"const", "a"}}}}}}}, {"then", {{"properties", {{"hidden", nlohmann::json::object()}}}}}}}}};
         }, true, [](const Module& m) {
             EXPECT_EQ(pathsOf(m.configurationFields()), (std::vector<std::string>{"mode", "extra"}));
             EXPECT_TRUE(m.configurationFields()[1].required);
         }},
        {"broken branch inside a nested schema", [](nlohmann::json& m) {
             m["configuration"]["properties"]["mode"]["x-nested"] = {{"allOf", {{{"then", nlohmann::json::object()}}}}};
         }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json module = minimalModule();
        c.edit(module);
        const std::vector<Module> decoded = ModuleCatalog::decodeModules(textOf(module));
        ASSERT_EQ(decoded.size(), c.decodes ? 1u : 0u);
        if (c.check)
            c.check(decoded[0]);
    }
}

TEST(ModuleCatalogDecoding, ABrokenTextLosesOnlyItsOwnModules)
{
    nlohmann::json broken = minimalModule("acme:first");
    broken["version"] = "1";
    const std::string second = nlohmann::json::array({minimalModule("acme:second"), minimalModule("acme:third")}).dump();

    EXPECT_EQ(ModuleCatalog::decodeCatalogue(textOf(broken), second).size(), 2u);
    EXPECT_EQ(ModuleCatalog::decodeCatalogue(second, "[1, 2").size(), 2u);
    EXPECT_EQ(ModuleCatalog::decodeCatalogue("{}", "not json").size(), 0u);

    const std::vector<Module> both = ModuleCatalog::decodeCatalogue(textOf(minimalModule("acme:first")), second);
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0].id, "acme:first");
    EXPECT_EQ(both[2].id, "acme:third");
}

TEST(ModuleCatalogDecoding, EqualModulesAreKeptAndTheEarlierWins)
{
    const std::vector<Module> catalogue =
        ModuleCatalog::decodeCatalogue(textOf(minimalModule("acme:one")), textOf(minimalModule("acme:two")));
    ASSERT_EQ(catalogue.size(), 2u);
    const Module* found = ModuleCatalog::definition("ACME", "Do Thing", "Make", catalogue);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, "acme:one");
}

TEST(ModuleCatalogDecoding, WrittenRecordsRoundTrip)
{
    const Field field{
        .path = "tags[].status",
        .label = "Status",
        .type = "string",
        .required = true,
        .choices = {{"Add", "active"}, {std::nullopt, "inactive"}, {"Untitled", std::nullopt}},
        .conditions = {{"list", "a/b"}},
        .nullable = false,
        .format = "",
    };
    fixtures::expectRoundTrip(field);
    fixtures::expectRoundTrip(ModuleCatalog::DynamicField{"/mapper/sheetId", "options", {"/mapper/spreadsheetId"}});
    fixtures::expectRoundTrip(ModuleCatalog::Condition{"mapper.mode", "select"});

    // A choice read from "const" writes "value"; absent parts write no key.
    const nlohmann::json constOnly = {{"title", "Add"}, {"const", "active"}};
    EXPECT_EQ(ModuleCatalog::Choice::fromJson(JsonReader(constOnly)).toJson(), (nlohmann::json{{"title", "Add"}, {"value", "active"}}));
    EXPECT_EQ((ModuleCatalog::Choice{std::nullopt, "x"}).toJson(), (nlohmann::json{{"value", "x"}}));
    EXPECT_EQ(field.toJson().size(), 8u);
}

// ---------------------------------------------------------------------------
// Lookups.

TEST(ModuleCatalogDefinition, FindsMakeModulesByAliasAndExactAction)
{
    struct Case {
        std::string app, action, platform;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {"webflow cms", "List Items", "MAKE", "webflow:listItems"},
        {"webflow cms", "list items", "MAKE", std::nullopt},
        {"webflow cms", "List Items", "Zapier", std::nullopt},
        {"webflow cms", "List Items", "", std::nullopt},
        {"Google Sheets", "Add a Row", "Make.com", "google-sheets:addRow"},
        {"SHEETS", "Watch New Rows", "make", "google-sheets:watchRows"},
        {"Google", "Add a Row", "Make", std::nullopt},
        {"Stripe", "Watch Events", "Make", "stripe:watchEvents"},
        {"Webflow", "Watch Events", "Make", "webflow:watchSites"},
        {"Mailchimp", "Add/Remove Member Tags", "Make", "mailchimp:addRemoveATag"},
    };
    for (const Case& c : cases) {
        const Module* found = ModuleCatalog::definition(c.app, c.action, c.platform);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.app << " / " << c.action << " / " << c.platform;
    }
}

TEST(ModuleCatalogField, FindsByLabelPathOrLastComponent)
{
    const std::vector<Field> tags = catalogued("mailchimp:addRemoveATag").configurationFields();
    const std::vector<Field> sheets = catalogued("google-sheets:addRow").configurationFields();
    struct Case {
        std::string name;
        const std::vector<Field>* fields;
        std::optional<std::string> path;
        std::optional<std::string> label = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"List-ID", &tags, "list", "List ID"},
        {"tags name", &tags, "tags[].name"},
        {"name", &tags, "tags[].name"},
        {"STATUS", &tags, "tags[].status"},
        {"tag", &tags, std::nullopt},
        {"", &tags, std::nullopt},
        {"  ", &tags, std::nullopt},
        // The first field in order wins, even when a later one has the name as its label.
        {"Spreadsheet ID", &sheets, "mapper.spreadsheetId", "Spreadsheet Name"},
        {"mapper.sheet_id", &sheets, "mapper.sheetId"},
        {"__IMTCONN__", &sheets, "parameters.__IMTCONN__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Field> found = ModuleCatalog::field(c.name, *c.fields);
        ASSERT_EQ(found.has_value(), c.path.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->path, *c.path);
        if (c.label) {
            EXPECT_EQ(found->label, *c.label);
        }
    }

    // A name without letters or digits finds only a field whose name has none either.
    std::vector<Field> unnamed(2);
    unnamed[0].path = "x";
    unnamed[0].label = "X";
    unnamed[1].path = "--";
    unnamed[1].label = "?";
    EXPECT_EQ(ModuleCatalog::field("…", unnamed)->path, "--");
}

// ---------------------------------------------------------------------------
// The configuration check.

Step page(std::vector<std::string> lines, std::vector<std::string> inputs = {}, std::vector<Binding> bindings = {},
          std::optional<std::string> targetKind = std::nullopt)
{
    Step step;
    step.lines = std::move(lines);
    step.inputs = std::move(inputs);
    if (!bindings.empty())
        step.bindings = std::move(bindings);
    if (targetKind)
        step.target = ResearchedSetup::Target{*targetKind, ""};
    return step;
}

std::string failure(std::string_view code, std::string_view label)
{
    return "The guide needs a correction before it can be shown. Check: " + std::string(code) + " (" + std::string(label) + ").";
}

// The message the check throws, or nothing when the pages pass.
std::optional<std::string> checkResult(std::string_view id, const std::vector<Step>& pages)
{
    try {
        ModuleCatalog::validateConfiguration(catalogued(id), pages);
        return std::nullopt;
    } catch (const AnalysisError& error) {
        return error.message();
    }
}

TEST(ModuleCatalogValidation, RequiredFieldsAndMappings)
{
    const std::string tags = "mailchimp:addRemoveATag";
    const std::string listItems = "webflow:listItems";
    struct Case {
        std::string name;
        std::string module;
        std::vector<Step> pages;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"every required field set and mapped from a step", tags,
         {page({"Choose the audience in List ID.", "Email: map the email from step 1"}, {"List ID", "Email"},
               {{"Email", 0, "Email address"}})},
         std::nullopt},
        {"required field never mentioned", tags, {page({"Pick the audience in List ID"}, {"List ID"})},
         failure("required-field-missing", "Email")},
        {"mapped from a value the owner types", tags,
         {page({"List ID: the audience", "Email: map the email from step 1"}, {"Email"}, {{"Email", -1, "me@example.com"}})},
         failure("required-mapping-missing", "Email")},
        {"mapped without any binding", tags, {page({"List ID: the audience", "Email: map the email from step 1"}, {"Email"})},
         failure("required-mapping-missing", "Email")},
        {"mapping declared but no input line names the field", tags,
         {page({"List ID: the audience", "Email: map the email from step 1"}, {"Address"}, {{"Address", 0, "email"}})},
         failure("required-mapping-missing", "Email")},
        {"one wire of several from the owner", tags,
         {page({"List ID: the audience", "map Email from step 1"}, {"Email"}, {{"Email", 0, "email"}}),
          page({"Check the Email"}, {"Email"}, {{"Email", -1, "typed"}})},
         failure("required-mapping-missing", "Email")},
        {"field named before the verb", tags,
         {page({"List ID: the audience", "Then Email, map it from the form answer"}, {"Email"}, {{"Email", 1, "answer"}})},
         std::nullopt},
        {"turning Map off declares no mapping", tags,
         {page({"Turn Map off for List ID", "Email: type the address, map on"}, {"List ID", "Email"})}, std::nullopt},
        {"a clause ends at a period", tags,
         {page({"List ID: the audience", "Use the Email. Map the form answer"}, {"Email"})}, std::nullopt},
        {"array elements apply once the array is mentioned", tags,
         {page({"List ID: the audience", "Email: type it", "In Tags, add one item"}, {"List ID", "Email"})},
         failure("required-field-missing", "Name")},
        {"array elements set", tags,
         {page({"List ID: the audience", "Email: type it", "In Tags, add one item"}, {"Name: beginner", "Status: Add"})},
         std::nullopt},
        {"a filter page does not configure the module", tags,
         {page({"List ID: the audience"}, {"List ID"}), page({"Email: type it"}, {"Email"}, {}, "filter")},
         failure("required-field-missing", "Email")},
        {"nor a retry page", tags,
         {page({"List ID: the audience"}, {"List ID"}), page({"Email: type it"}, {"Email"}, {}, "retry")},
         failure("required-field-missing", "Email")},
        {"nor a settings page", tags,
         {page({"List ID: the audience"}, {"List ID"}), page({"Email: type it"}, {"Email"}, {}, "settings")},
         failure("required-field-missing", "Email")},
        {"module and external pages count", tags,
         {page({"List ID: the audience"}, {"List ID"}, {}, "module"), page({"Email: type it"}, {"Email"}, {}, "external")},
         std::nullopt},
        {"no branch chosen: branch fields do not apply", listItems,
         {page({"Set Enter Collection ID to Manual"}, {"Enter Collection ID"})}, std::nullopt},
        {"chosen by the choice's label on a line naming the field", listItems,
         {page({"Enter Collection ID: By selecting"})}, failure("required-field-missing", "Site")},
        {"chosen by its value", listItems, {page({"select: automatic"})}, failure("required-field-missing", "Site")},
        {"the value must sit on a line naming the field", listItems,
         {page({"Enter Collection ID", "Choose by selecting from the list"})}, std::nullopt},
        {"chosen through a value the owner supplies", listItems,
         {page({"Open the module"}, {"Enter Collection ID"}, {{"Enter Collection ID", -1, "By selecting"}})},
         failure("required-field-missing", "Site")},
        {"a mapped value does not choose a branch", listItems,
         {page({"Open the module"}, {"Enter Collection ID"}, {{"Enter Collection ID", 0, "By selecting"}})}, std::nullopt},
        {"chosen branch fully set", listItems,
         {page({"Enter Collection ID: By selecting", "Site: the company site", "Collection: Blog Posts"})}, std::nullopt},
        {"the choice's label counts for its value", "google-sheets:addRow",
         {page({"Connection: your Google account", "Search Method: Enter manually", "Unformatted: No",
                "Value input option: User entered"})},
         failure("required-field-missing", "Spreadsheet ID")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkResult(c.module, c.pages), c.error) << c.name;
}

// ---------------------------------------------------------------------------
// Texts for the model.

TEST(ModuleCatalogRelevant, AliasesMatchAsWholeWords)
{
    const std::vector<std::string> sheets = {"google-sheets:watchRows", "google-sheets:addRow", "google-sheets:updateRow",
                                             "google-sheets:filterRows"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"copy rows to sheets daily", sheets},
        {"update the spreadsheets", {}},
        {"WEBFLOW items", {"webflow:listItems", "webflow:watchSites"}},
        {"Stripe, then Mailchimp", {"mailchimp:getASubscriber", "mailchimp:addRemoveATag", "stripe:watchEvents",
                                    "stripe:retrieveCustomer", "stripe:retrieveInvoice"}},
        {"Memberstack-based members", {"memberstack:getMember"}},
        {"Stripes and Mailchimps", {}},
        {"", {}},
    };
    for (const auto& [text, ids] : cases)
        EXPECT_EQ(idsOf(ModuleCatalog::relevant(text)), ids) << text;
}

TEST(ModuleCatalogSetupUI, NotesForTheMentionedModules)
{
    const std::string both = ModuleCatalog::setupUI("From Mailchimp to Webflow");
    const std::string webflow = ModuleCatalog::setupUI("Webflow CMS");
    const std::string mailchimp = ModuleCatalog::setupUI("mailchimp");
    EXPECT_EQ(webflow.size(), 619u);
    EXPECT_EQ(mailchimp.size(), 753u);
    EXPECT_TRUE(webflow.starts_with("Checked Make UI for Webflow Watch Events (2026-10-07):\nThe module has Webhook"));
    EXPECT_TRUE(webflow.ends_with("Reference: https://apps.make.com/webflow"));
    EXPECT_TRUE(mailchimp.ends_with("configured values.\nConnector reference: https://apps.make.com/mailchimp"));
    EXPECT_EQ(both, webflow + "\n\n" + mailchimp);
    EXPECT_EQ(ModuleCatalog::setupUI("Sheets"), "");
}

TEST(ModuleCatalogContext, StaysWithinItsBudget)
{
    const std::string sheets = ModuleCatalog::context("Rows from Google Sheets");
    ASSERT_FALSE(sheets.empty());
    EXPECT_LE(sheets.size(), 24'000u);
    const nlohmann::json parsed = JsonReader::parse(sheets);
    // The text is exactly the canonical compact form of the array.
    EXPECT_EQ(JsonWriter::canonical().write(parsed), sheets);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["id"], "google-sheets:watchRows");
    EXPECT_EQ(parsed[1]["id"], "google-sheets:addRow");
    EXPECT_EQ(parsed[1]["dynamicShapeRequiresAccountSample"], true);
    EXPECT_EQ(parsed[1]["outputFields"].size(), 10u);
    EXPECT_EQ(parsed[1]["configurationFields"].size(), 43u); // all but the seven section entries
    EXPECT_EQ(parsed[1]["configurationTruncated"], false);
    EXPECT_NE(sheets.find("https:\\/\\/apps.make.com\\/google-sheets"), std::string::npos);

    EXPECT_EQ(ModuleCatalog::context("a text about nothing we know"), "");
}

TEST(ModuleCatalogContext, ModuleObjectsCarryTheirTruncatedFields)
{
    const nlohmann::json parsed = JsonReader::parse(ModuleCatalog::context("Stripe and Webflow"));
    ASSERT_EQ(parsed.size(), 5u);
    const nlohmann::json& watch = parsed[1];
    EXPECT_EQ(watch["id"], "webflow:watchSites");
    EXPECT_EQ(watch.size(), 14u);
    ASSERT_EQ(watch["configurationFields"].size(), 1u); // containers left out
    EXPECT_EQ(watch["configurationFields"][0],
              (nlohmann::json{{"path", "parameters.__IMTHOOK__"}, {"label", "Webhook"}, {"type", "number"}, {"required", true},
                              {"nullable", false}, {"choices", nlohmann::json::array()}, {"conditions", nlohmann::json::array()}}));
    EXPECT_EQ(watch["dynamic"], nlohmann::json::array());
    EXPECT_EQ(watch["dynamicShapeRequiresAccountSample"], false);

    const nlohmann::json& listItems = parsed[0];
    EXPECT_EQ(listItems["configurationFields"][1]["choices"][0], (nlohmann::json{{"label", "By selecting"}, {"value", "automatic"}}));
    EXPECT_EQ(listItems["configurationFields"][2]["conditions"][0], (nlohmann::json{{"field", "select"}, {"value", "automatic"}}));

    const nlohmann::json& customer = parsed[3];
    EXPECT_EQ(customer["id"], "stripe:retrieveCustomer");
    EXPECT_EQ(customer["outputFields"].size(), 30u);
    EXPECT_EQ(customer["outputTruncated"], true);
    EXPECT_EQ(customer["dynamic"][0]["path"], "/mapper/customer");
    EXPECT_EQ(customer["version"], 1);

}

} // namespace
} // namespace skeinwell
