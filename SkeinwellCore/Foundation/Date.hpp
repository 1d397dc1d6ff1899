#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// A point in time as seconds since 1 January 2001 00:00 UTC, the form every
// stored record uses. Times that are not finite are kept as they are; rules
// that read a time check isFinite() first.
struct Date {
    // Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
    static constexpr double unixOffset = 978'307'200.0;

    double seconds = 0;

    // 1 January of the year 1, UTC: earlier than any time a record holds.
    static const Date distantPast;

    static constexpr Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    static Date fromSystemClock(std::chrono::system_clock::time_point point);
    // Parses "YYYY-MM-DDTHH:MM:SS[.fff]Z" (UTC only); nothing else.
    static std::optional<Date> fromISO8601(std::string_view text);
    // An RFC 3339 internet date-time as servers write it:
    // "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 9 digits, then "Z"
    // or an offset "+hh:mm" / "-hh:mm". Nothing else.
    static std::optional<Date> fromInternetDateTime(std::string_view text);

    constexpr double unixSeconds() const { return seconds + unixOffset; }
    std::chrono::system_clock::time_point toSystemClock() const;
    bool isFinite() const;
    // UTC with whole seconds, floored (never rounded up), and "Z":
    // "2026-12-14T09:30:05Z". Empty for a time that is not finite.
    std::string iso8601() const;

    constexpr Date operator+(double delta) const { return Date{seconds + delta}; }
    constexpr Date operator-(double delta) const { return Date{seconds - delta}; }
    constexpr double operator-(Date other) const { return seconds - other.seconds; }
    constexpr auto operator<=>(const Date&) const = default;
};

inline constexpr Date Date::distantPast{-63'114'076'800};

} // namespace skeinwell
