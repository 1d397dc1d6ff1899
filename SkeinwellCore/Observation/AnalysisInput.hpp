#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

// Observations as the model reads them: sorted by time, one compact JSON
// object per observation per line, each with its evidence role and surface.
struct AnalysisInput {
    std::vector<Activity> entries; // ascending timestamp; equal times keep their given order
    std::string text; // one line per entry, no line feed at the end

    AnalysisInput() = default;
    explicit AnalysisInput(std::vector<Activity> entries);

    bool operator==(const AnalysisInput&) const = default;

    // The order of every observation list the model reads, for stable sorts:
    // by timestamp alone, so equal timestamps keep their given order. A time
    // that is not a number sorts last, keeping the order strict even for an
    // entry no stored list would accept.
    static bool isEarlier(const Activity& a, const Activity& b);

    // The model's JSON object of one observation with the given redacted
    // screen text as "visible_text": id, times, application, redacted window
    // title, evidence role and surface, then the observation's controls and
    // click cues, which replace any key of the same name.
    static nlohmann::json record(const Activity& activity, std::string redactedText);
};

// The observations of one review, cut into overlapping batches whose compact
// observation text fits a byte budget, with the user's clarification.
struct AnalysisPlan {
    static constexpr std::size_t maximumClarificationCharacters = 2000;

    std::vector<Activity> selected; // every given observation, in time order, excluded ones too
    std::string clarification; // first 2000 characters, redacted
    std::vector<AnalysisInput> batches; // never holds an excluded observation

    AnalysisPlan() = default;
    // `maximumCharacters` is counted in UTF-8 bytes of the compact
    // observation text, not in characters. An observation too large for the
    // budget on its own still gets a batch of its own.
    AnalysisPlan(std::vector<Activity> entries, std::int64_t maximumCharacters, std::string_view clarification);

    bool operator==(const AnalysisPlan&) const = default;

    // `selected` without the observations whose evidence role is "excluded".
    std::vector<Activity> entries() const;
    // How many of `entries()` are work observations.
    std::size_t workCount() const;
    // The batches as shown to the user: "BATCH 1", a line feed and the first
    // batch's text, then a blank line before the next batch.
    std::string text() const;
};

} // namespace skeinwell
