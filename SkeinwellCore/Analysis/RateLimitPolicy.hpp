#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"

// What the rate-limit headers and a refused reply of the Responses API tell
// a run. Header names are looked up exactly, in lower case, as transports
// store them.
namespace skeinwell::RateLimitPolicy {

// The longest wait a refused request is retried after.
inline constexpr double maximumRetryDelay = 120;

// "Token limit: 90000 · Requests remaining: 4 · …" from the nine rate-limit
// headers, in their fixed order; a header whose value is longer than 30
// characters or not a number or duration ("6m0s", "120ms") is left out. Empty
// when none is usable.
std::string details(const HttpHeaders& headers);

// Seconds to wait before the one retry of a rate-limited reply (429 with the
// error code "rate_limit_exceeded" or "slow_down" and a Retry-After of 0 to
// 120 seconds, as a number or an HTTP date); nothing when it may not be
// retried.
std::optional<double> retryDelay(int status, std::string_view data, const HttpHeaders& headers, Date now);

} // namespace skeinwell::RateLimitPolicy
