#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;

// A saved manual-time estimate of a suggestion. It lives inside the
// suggestion so that it outlasts later reviews and the pruning of the
// observations it was computed from; the timing rules decide when a saved
// one is still valid.
struct WorkflowManualTiming {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    double seconds = 0;
    std::vector<std::string> evidenceIDs; // the cited observations, in ascending time order

    // All three fields, evidence compared in order.
    bool operator==(const WorkflowManualTiming&) const = default;

    nlohmann::json toJson() const;
    // Strict: all three keys required.
    static WorkflowManualTiming fromJson(const JsonReader& reader);
};

} // namespace skeinwell
