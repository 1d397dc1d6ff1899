#include "SkeinwellCore/Guides/SetupRecommendation.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

nlohmann::json SetupRecommendation::toJson() const
{
    return {
        {"title", title},
        {"workflow", toJsonArray(workflow)},
        {"benefit", benefit},
        {"outputNote", outputNote},
        {"sourceURLs", sourceURLs},
    };
}

SetupRecommendation SetupRecommendation::fromJson(const JsonReader& reader)
{
    return {
        .title = reader.string("title"),
        .workflow = reader.objects("workflow", WorkflowMapStep::fromJson),
        .benefit = reader.string("benefit"),
        .outputNote = reader.string("outputNote"),
        .sourceURLs = reader.strings("sourceURLs"),
    };
}

} // namespace skeinwell
