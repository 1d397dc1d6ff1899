#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

struct AnalysisPlanLines;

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
    // The same plan as one built from `lines.ordered[first, last)`, from
    // lines written once: only the batches are assembled again.
    AnalysisPlan(const AnalysisPlanLines& lines, std::size_t first, std::size_t last, std::int64_t maximumCharacters,
        std::string_view clarification);

    bool operator==(const AnalysisPlan&) const = default;

    // `selected` without the observations whose evidence role is "excluded".
    std::vector<Activity> entries() const;
    // How many of `entries()` are work observations.
    std::size_t workCount() const;
    // The batches as shown to the user: "BATCH 1", a line feed and the first
    // batch's text, then a blank line before the next batch.
    std::string text() const;
};

// What a plan works out for each observation (role, redacted model line,
// cost within a batch), done once for a list from which several plans of
// consecutive observations are built, as when a review's range is changed.
// Every value comes from the observations alone (redaction uses no key), so
// lines made from other observations are never reused: make new lines when
// the list changes.
struct AnalysisPlanLines {
    struct Line {
        std::string_view role;
        std::string text; // the model line; empty for an excluded observation
        std::int64_t costAlone = 0; // opening a batch
        std::int64_t costAfterPrevious = 0; // after the previous kept observation of `ordered`
    };

    std::vector<Activity> ordered; // time order, as a plan sorts them
    std::vector<Line> lines; // one per entry of `ordered`

    explicit AnalysisPlanLines(std::vector<Activity> entries);

    // The consecutive entries of `ordered` from `start` to `end`, both
    // included, as [first, last): every entry inside the range is in it, as
    // `ordered` is in time order. Empty when `end` is before `start`.
    std::pair<std::size_t, std::size_t> within(Date start, Date end) const;
};

} // namespace skeinwell
