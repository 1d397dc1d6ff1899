#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

class JsonReader;

// Token and request accounting of one AI run (a review or a guide
// preparation), with one stage per request. Stored whole in the saved state
// and inside a prepared guide.
struct AnalysisUsage {
    // One recorded request attempt. The optional figures are present only
    // when the reply reported them, so "not reported" stays distinct from 0.
    struct Stage {
        std::string name;
        double seconds = 0;
        std::string outcome; // "response", "cached" or "failed"
        std::int64_t status = 0;
        std::int64_t inputTokens = 0;
        std::int64_t outputTokens = 0;
        std::optional<std::string> model;
        std::optional<std::int64_t> cachedInputTokens;
        std::optional<std::int64_t> reasoningTokens;
        std::optional<std::int64_t> webSearchCalls;
        std::optional<std::int64_t> cacheWriteTokens;
        std::optional<std::int64_t> billableSearchActions;
        // SHA-256 of the reply id; the id itself is never stored.
        std::optional<std::string> providerResponseIDHash;
        // Present and true for a server replay; never stored as false.
        std::optional<bool> replayed;

        nlohmann::json toJson() const;
        static Stage fromJson(const JsonReader& reader);

        bool operator==(const Stage&) const = default;
    };

    std::string model;
    Date started;
    double elapsedSeconds = 0;
    std::int64_t requests = 0;
    std::int64_t reusedSteps = 0;
    std::int64_t responsesWithUsage = 0;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::optional<std::int64_t> cachedInputTokens;
    std::optional<std::int64_t> webSearchCalls;
    std::optional<std::int64_t> cacheWriteTokens;
    std::optional<std::int64_t> billableSearchActions;
    std::optional<std::int64_t> serverReplays;
    std::string rateLimitDetails;
    std::optional<std::vector<Stage>> stages;

    // Absent optionals have no key; never written as null.
    nlohmann::json toJson() const;
    // Strict: every required key must be present with its type.
    static AnalysisUsage fromJson(const JsonReader& reader);

    bool operator==(const AnalysisUsage&) const = default;
};

} // namespace skeinwell

// Lists of these are compiled once, in AnalysisUsage.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::AnalysisUsage::Stage>;
