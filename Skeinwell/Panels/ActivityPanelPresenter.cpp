#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"

#include <algorithm>
#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

namespace skeinwell::ActivityPanelPresenter {

namespace {

// `number` with the locale's digit grouping; plain digits when ICU cannot
// format it.
std::string activityGrouped(std::int64_t number, const std::string& localeID)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(localeID.c_str()), status));
    if (U_FAILURE(status) || !format)
        return std::to_string(number);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string out;
    return text.toUTF8String(out);
}

std::unique_ptr<icu::DateFormat> activityFormat(icu::DateFormat* made, const std::string& timeZoneID)
{
    std::unique_ptr<icu::DateFormat> format(made);
    if (format)
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
    return format;
}

std::string activityFormatted(const icu::DateFormat* format, Date moment)
{
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(moment.unixSeconds() * 1000.0, text);
    std::string out;
    return text.toUTF8String(out);
}

bool activityStillChecked(const TaskMemory::Record& record, const SavedState& state)
{
    const Opportunity& suggestion = record.pending ? *record.pending : record.current;
    if (suggestion.feedback == "dismissed")
        return false;
    if (record.isPublicationPending() || record.pending || suggestion.asksForClarification())
        return true;
    if (const auto& guide = suggestion.researchedSetup) {
        if (!guide->blocker.empty() || !guide->question.empty()
            || deliveryKind(*guide) == GuideDeliveryKind::simplification)
            return true;
    }
    return state.setupFailures && state.setupFailures->contains(record.id);
}

} // namespace

std::string savedLine(std::size_t count, const std::string& localeID)
{
    return activityGrouped(static_cast<std::int64_t>(count), localeID) + " saved observations";
}

std::string newestLine(const std::string& localeID)
{
    return "Newest " + activityGrouped(static_cast<std::int64_t>(ActivityHistory::maximumEntries), localeID)
        + " \u00B7 up to " + std::to_string(ActivityHistory::retentionDays) + " days";
}

std::size_t firstListed(std::size_t count) { return count > listedMaximum ? count - listedMaximum : 0; }

bool showsLatestNote(std::size_t count) { return count > listedMaximum; }

std::string samplesTitle(std::int64_t samples)
{
    return "Read captured text \u00B7 " + std::to_string(samples) + " screen sample" + (samples == 1 ? "" : "s");
}

Times::Times(const std::string& localeID, const std::string& timeZoneID)
    : m_card(activityFormat(icu::DateFormat::createDateTimeInstance(
                                icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(localeID.c_str())),
        timeZoneID)),
      m_short(activityFormat(
          icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(localeID.c_str())), timeZoneID))
{
}

std::string Times::cardTime(Date moment) const { return activityFormatted(m_card.get(), moment); }

std::string Times::shortTime(Date moment) const { return activityFormatted(m_short.get(), moment); }

std::string capturedLine(const AnalysisImage& image, const Times& times)
{
    if (!image.isAutomatic() || !image.capturedAt)
        return {};
    return "Captured " + times.shortTime(*image.capturedAt);
}

std::string previewTitle(bool automatic) { return automatic ? "Captured screenshot" : "Attached screenshot"; }

std::string previewNote(bool automatic)
{
    return automatic ? "Captured with this observation. Detected emails and secrets are masked."
                     : "Manually attached context \u00B7 not a verified frame from this observation.";
}

std::vector<TaskMemory::Record> deferredWorkflowRecords(const SavedState& state)
{
    std::vector<TaskMemory::Record> kept;
    if (!state.taskMemory)
        return kept;
    for (const TaskMemory::Record& record : state.taskMemory->records)
        if (activityStillChecked(record, state))
            kept.push_back(record);
    return kept;
}

std::size_t deferredWorkflowCount(const SavedState& state)
{
    if (!state.taskMemory)
        return 0;
    return static_cast<std::size_t>(std::ranges::count_if(
        state.taskMemory->records, [&](const TaskMemory::Record& record) { return activityStillChecked(record, state); }));
}

} // namespace skeinwell::ActivityPanelPresenter
