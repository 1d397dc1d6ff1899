#include "SkeinwellCore/Analysis/RateLimitPolicy.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::RateLimitPolicy {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> rateLimitHeaders = {{
    {"x-ratelimit-limit-tokens", "Token limit"},
    {"x-ratelimit-remaining-tokens", "Tokens remaining"},
    {"x-ratelimit-reset-tokens", "Token reset"},
    {"x-ratelimit-limit-requests", "Request limit"},
    {"x-ratelimit-remaining-requests", "Requests remaining"},
    {"x-ratelimit-reset-requests", "Request reset"},
    {"x-ratelimit-limit-project-tokens", "Project token limit"},
    {"x-ratelimit-remaining-project-tokens", "Project tokens remaining"},
    {"x-ratelimit-reset-project-tokens", "Project token reset"},
}};

constexpr std::size_t maximumDetailValueLength = 30;

bool isRateLimitValue(std::string_view value)
{
    static const Regex pattern(
        "^[0-9]+(?:\\.[0-9]+)?(?:ms|s|m|h|d)?(?:[0-9]+(?:\\.[0-9]+)?(?:ms|s|m|h|d))*$");
    // The pattern admits ASCII only, so bytes are characters here.
    return value.size() <= maximumDetailValueLength && pattern.fullMatch(value);
}

bool isRetryableCode(std::string_view data)
{
    const nlohmann::json reply = ReplyJson::parse(data);
    const std::string* code = ReplyJson::text(ReplyJson::object(&reply, "error"), "code");
    return code && (*code == "rate_limit_exceeded" || *code == "slow_down");
}

std::optional<double> secondsText(std::string_view text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

// An HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT") read in the fixed POSIX
// locale, never the user's, and only when the whole text is the date.
std::optional<Date> httpDate(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(
        icu::UnicodeString("EEE, dd MMM yyyy HH:mm:ss z", ""), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    format.setLenient(false);
    const icu::UnicodeString value = icu::UnicodeString::fromUTF8(Text::repairUtf8(text));
    icu::ParsePosition position(0);
    const UDate milliseconds = format.parse(value, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != value.length())
        return std::nullopt;
    return Date::fromUnix(milliseconds / 1000.0);
}

} // namespace

std::string details(const HttpHeaders& headers)
{
    std::string text;
    for (const auto& [name, label] : rateLimitHeaders) {
        const auto found = headers.find(std::string(name));
        if (found == headers.end() || !isRateLimitValue(found->second))
            continue;
        if (!text.empty())
            text += " \u00B7 ";
        text.append(label).append(": ").append(found->second);
    }
    return text;
}

std::optional<double> retryDelay(int status, std::string_view data, const HttpHeaders& headers, Date now)
{
    if (status != 429 || !isRetryableCode(data))
        return std::nullopt;
    const auto found = headers.find("retry-after");
    if (found == headers.end())
        return std::nullopt;
    if (const std::optional<double> seconds = secondsText(found->second)) {
        if (*seconds >= 0 && *seconds <= maximumRetryDelay)
            return *seconds;
        return std::nullopt;
    }
    const std::optional<Date> date = httpDate(found->second);
    if (!date)
        return std::nullopt;
    const double wait = std::max(0.0, *date - now);
    if (wait > maximumRetryDelay)
        return std::nullopt;
    return wait;
}

} // namespace skeinwell::RateLimitPolicy
