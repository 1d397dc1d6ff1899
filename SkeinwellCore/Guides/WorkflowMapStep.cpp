#include "SkeinwellCore/WorkflowMapStep.hpp"

#include "SkeinwellCore/Json.hpp"

namespace skeinwell {

nlohmann::json WorkflowMapStep::toJson() const { return {{"apps", apps}, {"action", action}}; }

WorkflowMapStep WorkflowMapStep::fromJson(const JsonReader& reader)
{
    return {reader.strings("apps"), reader.string("action")};
}

} // namespace skeinwell
