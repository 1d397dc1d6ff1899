#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"

// How one AI run counts its requests: the reply bodies of the Responses API
// are read for their usage figures and every attempt becomes one stage.
// Nothing here fails: a reply that is empty, not JSON or without usage adds
// nothing but its stage. Every operation that reads the time takes `now`.
// Sums stop at the ends of the 64-bit range instead of wrapping.
namespace skeinwell::UsageAccounting {

// a + b, stopping at the ends of the 64-bit range.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b);

// A record for a run that starts at `now`: every count 0, no optional figure.
AnalysisUsage started(std::string model, Date now);

// Sets the elapsed seconds of a run that is over (0 when the clock went back).
void finish(AnalysisUsage& usage, Date now);

// Adds one reply body's reported usage to the totals. A body without a usage
// block whose input and output tokens are both whole numbers adds nothing
// (its searches included); the elapsed seconds are refreshed either way.
void record(AnalysisUsage& usage, std::string_view data, Date now);

// Records one attempt: counts the reply (unless it is a replay, which only
// counts as a server replay) and appends its stage with what it added. A
// reply is a replay when `replayed` is set or when an earlier stage carries
// the same response id hash.
void recordStage(AnalysisUsage& usage, std::string name, Date started, std::string_view data, std::int64_t status,
    std::string outcome, bool replayed, Date now);

// The one-paragraph summary of the Settings panel. Numbers in plain digits,
// the same under every locale.
std::string display(const AnalysisUsage& usage);

} // namespace skeinwell::UsageAccounting
