#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "SkeinwellCore/Review/ToolEvidence.hpp"

namespace skeinwell::benchmarks {

// An evidence report of at least `bytes` bytes of JSON, in fragments as
// the model writes them.
inline ToolEvidenceReport evidenceReportOfBytes(std::size_t bytes)
{
    ToolEvidenceReport report{"Orders copied from the shop into the sheet", {}, std::nullopt};
    while (report.toJson().dump().size() < bytes)
        report.observations.push_back({"f" + std::to_string(report.observations.size()), "Shop admin", "reference",
            std::string(400, 'o'), {"Order", "Customer", "Total"}, {"obs-0", "obs-1"}, true, {"obs-1"}});
    return report;
}

} // namespace skeinwell::benchmarks
