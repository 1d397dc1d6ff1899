#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/datefmt.h>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The Activity panel's rules: the header in the user's locale, which
// observations are listed, card titles, and the ideas still being checked.
namespace ActivityPanelPresenter {

// The panel lists at most this many of the newest observations.
inline constexpr std::size_t listedMaximum = 250;

// "1,204 saved observations" (digits grouped as `localeID` groups them),
// "1 saved observation".
std::string savedLine(std::size_t count, const std::string& localeID);
// What an empty history says: while observation runs, that the first
// screen is on its way; otherwise how to get one.
std::string emptyLine(bool watching);
// "Newest 2,000 · up to 7 days".
std::string newestLine(const std::string& localeID);
// The position of the first listed observation of `count`, oldest first.
std::size_t firstListed(std::size_t count);
// "Latest 250 observations." follows the list only above the maximum.
bool showsLatestNote(std::size_t count);
// Whether `current` is the same window as the observation before it (same
// application and title): the two read as one run of work.
bool continuesRun(const Activity& previous, const Activity& current);
// What tells `current` apart from the observation before it in its run: its
// first text line that the earlier one does not hold, cut to 100
// characters; empty when no line is new.
std::string changedLine(const Activity& previous, const Activity& current);
// "Read captured text · 3 screen samples", singular for exactly one.
std::string samplesTitle(std::int64_t samples);

// Times as the panel shows them, in one locale and time zone. The ICU
// formats are made once: a list formats hundreds of times.
class Times {
public:
    Times(const std::string& localeID, const std::string& timeZoneID);

    // "Dec 14, 2026, 9:05 AM": an abbreviated date and a short time.
    std::string cardTime(Date moment) const;
    // "9:05 AM".
    std::string shortTime(Date moment) const;

private:
    std::unique_ptr<icu::DateFormat> m_card;
    std::unique_ptr<icu::DateFormat> m_short;
};

// "Captured 9:05 AM" under an automatic frame with a capture time; "" for
// any other screenshot.
std::string capturedLine(const AnalysisImage& image, const Times& times);
// The preview sheet's title and note, for an automatic frame or an
// attached image (also one of older records, without an origin).
std::string previewTitle(bool automatic);
std::string previewNote(bool automatic);

// The task records whose idea is still being checked, in stored order: not
// dismissed, and held for publication, with a newer version waiting, asking
// for clarification, with a guide that has a blocker or a question (not
// trimmed: one space counts) or is a simpler manual procedure, or with a
// setup failure recorded under the record's id.
std::vector<TaskMemory::Record> deferredWorkflowRecords(const SavedState& state);
// How many records deferredWorkflowRecords lists, without copying them.
std::size_t deferredWorkflowCount(const SavedState& state);

} // namespace ActivityPanelPresenter

} // namespace skeinwell
