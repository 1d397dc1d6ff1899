#pragma once

#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"

namespace skeinwell {

// Example data for showing what the assistant does without any recorded
// work: an enquiry read in a mail client, entered into a spreadsheet tracker
// and answered, three times, and one suggestion built on it. Produced anew
// on every call and never stored.
namespace Demo {

// Nine observations in three cycles of mail, sheet and reply, the cycles 45
// minutes, 30 minutes and 15 minutes before `now`. The same `now` always
// gives the same observations.
std::vector<Activity> entries(Date now);

// The example result. Its one suggestion draws a fresh id on every call and
// cites only the first two cycles. It never passes through validation, so
// it carries no diagnostics.
AnalysisResult result();

} // namespace Demo

} // namespace skeinwell
