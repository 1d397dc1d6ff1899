#include "SkeinwellCore/Review/BackgroundReviewHold.hpp"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"

namespace skeinwell {

namespace {

struct HoldTexts {
    std::string_view title;
    std::string_view lead; // the message before the time
};

HoldTexts holdTexts(BackgroundReviewHold::Reason reason)
{
    switch (reason) {
    case BackgroundReviewHold::Reason::dailyAllowance:
        return {"Daily AI allowance reached",
            "Today’s AI allowance is used up. Your work is saved. Automatic review can resume after "};
    case BackgroundReviewHold::Reason::monthlyAllowance:
        return {"Monthly AI allowance reached",
            "This month’s AI allowance is used up. Your work is saved. Automatic review can resume after "};
    case BackgroundReviewHold::Reason::temporaryRetry:
        break;
    }
    return {"Automatic review is waiting",
        "A temporary connection or service issue is delaying automatic review. Your work is saved. Review can "
        "resume after "};
}

std::string formattedRetryTime(Date retryAt, std::string_view timeZone, std::string_view locale)
{
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(std::string(locale).c_str())));
    if (!format)
        return retryAt.iso8601();
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    format->format(retryAt.unixSeconds() * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace

std::optional<BackgroundReviewHold> BackgroundReviewHold::notice(std::optional<Date> retryAt,
    const std::optional<std::string>& code, const std::optional<std::string>& failureMessage, Date now,
    std::string_view timeZone, std::string_view locale)
{
    if (!retryAt || !retryAt->isFinite() || !now.isFinite() || !(*retryAt > now))
        return std::nullopt;
    BackgroundReviewHold hold;
    hold.retryAt = *retryAt;
    if (code) {
        hold.reason = *code == "monthly_limit" ? Reason::monthlyAllowance
            : *code == "daily_limit"           ? Reason::dailyAllowance
                                               : Reason::temporaryRetry;
    } else if (!failureMessage && *retryAt == BackgroundRecoveryPolicy::nextUTCAllowanceReset(now)) {
        hold.reason = Reason::dailyAllowance;
        hold.isLegacyInference = true;
    }
    const HoldTexts texts = holdTexts(hold.reason);
    hold.title = texts.title;
    hold.message = std::string(texts.lead) + formattedRetryTime(*retryAt, timeZone, locale) + ".";
    return hold;
}

} // namespace skeinwell
