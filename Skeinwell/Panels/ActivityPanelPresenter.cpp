#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

namespace skeinwell::ActivityPanelPresenter {

namespace {

// `number` with the locale's digit grouping; plain digits when ICU cannot
// format it.
std::string activityGrouped(std::int64_t number, const std::string& localeID)
{
    // A session started with LANG=C reads as the POSIX locale, which groups
    // no digits: "Newest 2000" beside the "2,000" of Settings. Its texts are
    // English, so they take English grouping.
    icu::Locale locale(localeID.c_str());
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale("en_US");
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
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
    return activityGrouped(static_cast<std::int64_t>(count), localeID) + (count == 1 ? " saved observation" : " saved observations");
}

std::string emptyLine(bool watching)
{
    return watching ? "Tavrin is observing. Each new screen of the window you work in appears here within seconds."
                    : "Your activity will appear here when you start observing.";
}

std::string newestLine(const std::string& localeID)
{
    return "Newest " + activityGrouped(static_cast<std::int64_t>(ActivityHistory::maximumEntries), localeID)
        + " \u00B7 up to " + std::to_string(ActivityHistory::retentionDays) + " days";
}

std::size_t firstListed(std::size_t count) { return count > listedMaximum ? count - listedMaximum : 0; }

bool showsLatestNote(std::size_t count) { return count > listedMaximum; }

bool continuesRun(const Activity& previous, const Activity& current)
{
    return previous.app == current.app && previous.bundleID == current.bundleID && previous.title == current.title;
}

std::string changedLine(const Activity& previous, const Activity& current)
{
    constexpr std::size_t shownCharacters = 100;
    std::unordered_set<std::string> seen;
    for (const std::string_view line : Text::lines(previous.text))
        seen.insert(Text::trimmed(line));
    for (const std::string_view line : Text::lines(current.text)) {
        std::string trimmed = Text::trimmed(line);
        if (trimmed.empty() || seen.contains(trimmed))
            continue;
        if (Text::graphemeCount(trimmed) <= shownCharacters)
            return trimmed;
        return Text::graphemePrefix(trimmed, shownCharacters - 1) + "\u2026";
    }
    return {};
}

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
