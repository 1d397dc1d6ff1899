#include "SkeinwellCore/Guides/SetupCapabilityPlan.hpp"

#include <array>
#include <string_view>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"

namespace skeinwell {

nlohmann::json SetupCapabilityPlan::Argument::toJson() const
{
    nlohmann::json object = {{"path", path}, {"kind", kind}, {"value", value}};
    setIfPresent(object, "fromModule", fromModule);
    setIfPresent(object, "outputPath", outputPath);
    return object;
}

SetupCapabilityPlan::Argument SetupCapabilityPlan::Argument::fromJson(const JsonReader& reader)
{
    return {reader.string("path"), reader.string("kind"), reader.string("value"), reader.optionalInteger("fromModule"),
        reader.optionalString("outputPath")};
}

nlohmann::json SetupCapabilityPlan::Invocation::toJson() const
{
    return {{"moduleID", moduleID}, {"arguments", toJsonArray(arguments)}};
}

SetupCapabilityPlan::Invocation SetupCapabilityPlan::Invocation::fromJson(const JsonReader& reader)
{
    return {reader.string("moduleID"), reader.objects("arguments", Argument::fromJson)};
}

nlohmann::json SetupCapabilityPlan::Coverage::toJson() const
{
    return {{"mappingID", mappingID}, {"sourceModule", sourceModule}, {"destinationModule", destinationModule},
        {"inputPath", inputPath}, {"outputPath", outputPath}};
}

SetupCapabilityPlan::Coverage SetupCapabilityPlan::Coverage::fromJson(const JsonReader& reader)
{
    return {reader.string("mappingID"), reader.integer("sourceModule"), reader.integer("destinationModule"),
        reader.string("inputPath"), reader.string("outputPath")};
}

nlohmann::json SetupCapabilityPlan::toJson() const
{
    return {{"mode", mode}, {"modules", toJsonArray(modules)}, {"coverage", toJsonArray(coverage)}};
}

SetupCapabilityPlan SetupCapabilityPlan::fromJson(const JsonReader& reader)
{
    return {reader.string("mode"), reader.objects("modules", Invocation::fromJson),
        reader.objects("coverage", Coverage::fromJson)};
}

nlohmann::json SetupCapabilityPlan::schema(const std::vector<ModuleCatalog::Module>& catalogue)
{
    using namespace JsonSchema;
    static constexpr std::array<std::string_view, 3> kinds = {"literal", "accountChoice", "mapped"};
    static constexpr std::array<std::string_view, 3> modes = {"event", "scheduled", "manual"};

    std::vector<std::string_view> moduleIDs;
    moduleIDs.reserve(catalogue.size());
    for (const ModuleCatalog::Module& module : catalogue)
        moduleIDs.push_back(module.id);
    const nlohmann::json argument = object({
        {"path", string()},
        {"kind", enumeration(kinds)},
        {"value", string()},
        {"fromModule", anyOf({integer(), null()})},
        {"outputPath", anyOf({string(), null()})},
    });
    const nlohmann::json invocation = object({{"moduleID", enumeration(moduleIDs)}, {"arguments", array(argument)}});
    const nlohmann::json coverage = object({
        {"mappingID", string()},
        {"sourceModule", integer()},
        {"destinationModule", integer()},
        {"inputPath", string()},
        {"outputPath", string()},
    });
    return object({{"mode", enumeration(modes)}, {"modules", array(invocation)}, {"coverage", array(coverage)}});
}

} // namespace skeinwell
