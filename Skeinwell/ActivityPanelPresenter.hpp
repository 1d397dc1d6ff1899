#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The Activity panel's rules: the header in the user's locale, which
// observations are listed, card titles, and the ideas still being checked.
namespace ActivityPanelPresenter {

// The panel lists at most this many of the newest observations.
inline constexpr std::size_t listedMaximum = 250;

// "1,204 saved observations" (digits grouped as `localeID` groups them).
std::string savedLine(std::size_t count, const std::string& localeID);
// "Newest 2,000 · up to 7 days".
std::string newestLine(const std::string& localeID);
// The position of the first listed observation of `count`, oldest first.
std::size_t firstListed(std::size_t count);
// "Latest 250 observations." follows the list only above the maximum.
bool showsLatestNote(std::size_t count);
// "Read captured text · 3 screen samples", singular for exactly one.
std::string samplesTitle(std::int64_t samples);

// The task records whose idea is still being checked, in stored order: not
// dismissed, and held for publication, with a newer version waiting, asking
// for clarification, with a guide that has a blocker or a question (not
// trimmed: one space counts) or is a simpler manual procedure, or with a
// setup failure recorded under the record's id.
std::vector<TaskMemory::Record> deferredWorkflowRecords(const SavedState& state);

} // namespace ActivityPanelPresenter

} // namespace skeinwell
