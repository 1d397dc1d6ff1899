#include "SkeinwellCore/Review/WorkflowManualTiming.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

nlohmann::json WorkflowManualTiming::toJson() const
{
    return {{"version", version}, {"seconds", seconds}, {"evidenceIDs", evidenceIDs}};
}

WorkflowManualTiming WorkflowManualTiming::fromJson(const JsonReader& reader)
{
    return {
        .version = reader.integer("version"),
        .seconds = reader.number("seconds"),
        .evidenceIDs = reader.strings("evidenceIDs"),
    };
}

} // namespace skeinwell
