#include "Skeinwell/ActivityPanelPresenter.hpp"

#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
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

} // namespace skeinwell::ActivityPanelPresenter
