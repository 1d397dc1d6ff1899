#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;

// One step of a proposed workflow map: the tools involved and what happens.
// Several apps in one step supply one parallel input.
struct WorkflowMapStep {
    std::vector<std::string> apps;
    std::string action;

    // Exact text equality, apps compared in order: the same apps in another
    // order are another step.
    bool operator==(const WorkflowMapStep&) const = default;

    nlohmann::json toJson() const;
    // Strict: both keys required.
    static WorkflowMapStep fromJson(const JsonReader& reader);
};

} // namespace skeinwell

// Lists of these are compiled once, in WorkflowMapStep.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::WorkflowMapStep>;
