#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

nlohmann::json WorkflowMapStep::toJson() const { return {{"apps", apps}, {"action", action}}; }

WorkflowMapStep WorkflowMapStep::fromJson(const JsonReader& reader)
{
    return {reader.strings("apps"), reader.string("action")};
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::WorkflowMapStep>;
