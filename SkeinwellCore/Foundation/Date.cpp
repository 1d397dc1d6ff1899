#include "SkeinwellCore/Foundation/Date.hpp"

#include <charconv>
#include <cmath>

namespace skeinwell {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

void appendPadded(std::string& out, long long value, int width)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    (void)ec;
    if (value < 0)
        out += '-';
    for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad)
        out += '0';
    out.append(buffer, end);
}

bool readNumber(std::string_view text, size_t at, size_t length, int& value)
{
    if (at + length > text.size())
        return false;
    auto first = text.data() + at;
    auto [end, ec] = std::from_chars(first, first + length, value);
    return ec == std::errc() && end == first + length;
}

} // namespace

Date Date::fromSystemClock(std::chrono::system_clock::time_point point)
{
    const auto since = std::chrono::duration<double>(point.time_since_epoch()).count();
    return fromUnix(since);
}

std::chrono::system_clock::time_point Date::toSystemClock() const
{
    const auto since = std::chrono::duration<double>(unixSeconds());
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

bool Date::isFinite() const { return std::isfinite(seconds); }

std::string Date::iso8601() const
{
    if (!isFinite())
        return {};
    const long long whole = static_cast<long long>(std::floor(unixSeconds()));
    long long days = whole / 86400;
    long long rest = whole % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const Civil civil = civilFromDays(days);
    std::string out;
    out.reserve(20);
    appendPadded(out, civil.year, 4);
    out += '-';
    appendPadded(out, civil.month, 2);
    out += '-';
    appendPadded(out, civil.day, 2);
    out += 'T';
    appendPadded(out, rest / 3600, 2);
    out += ':';
    appendPadded(out, rest / 60 % 60, 2);
    out += ':';
    appendPadded(out, rest % 60, 2);
    out += 'Z';
    return out;
}

namespace {

// "YYYY-MM-DDTHH:MM:SS[.fraction]" followed by a zone: only "Z" in the stored
// form, "Z" or "±hh:mm" in the internet form, whose fraction has at most
// nine digits.
std::optional<double> unixFromDateTime(std::string_view text, bool internetForm)
{
    int year, month, day, hour, minute, second;
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!readNumber(text, 0, 4, year) || !readNumber(text, 5, 2, month) || !readNumber(text, 8, 2, day)
        || !readNumber(text, 11, 2, hour) || !readNumber(text, 14, 2, minute) || !readNumber(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    double fraction = 0;
    size_t at = 19;
    if (text[at] == '.') {
        double scale = 0.1;
        ++at;
        const size_t digitsStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == digitsStart || (internetForm && at - digitsStart > 9))
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (at + 1 == text.size() && text[at] == 'Z') {
        // UTC
    } else if (internetForm && at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        int offsetHours, offsetMinutes;
        if (!readNumber(text, at + 1, 2, offsetHours) || !readNumber(text, at + 4, 2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds) + fraction;
}

} // namespace

std::optional<Date> Date::fromISO8601(std::string_view text)
{
    const std::optional<double> unix = unixFromDateTime(text, false);
    return unix ? std::optional(fromUnix(*unix)) : std::nullopt;
}

std::optional<Date> Date::fromInternetDateTime(std::string_view text)
{
    const std::optional<double> unix = unixFromDateTime(text, true);
    return unix ? std::optional(fromUnix(*unix)) : std::nullopt;
}

} // namespace skeinwell
