#include "SkeinwellCore/Review/AIServiceFailure.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace skeinwell {

bool AIServiceFailure::isSafeToRetry() const
{
    static constexpr std::array<std::pair<std::string_view, int>, 4> retryable = {{
        {"rate_limit_exceeded", 429},
        {"service_busy", 503},
        {"request_in_progress", 409},
        {"connection_unavailable", 0},
    }};
    return std::ranges::find(retryable, std::pair<std::string_view, int>(m_code, m_status)) != retryable.end();
}

const std::set<std::string, std::less<>>& AIServiceFailure::knownCodes()
{
    static const std::set<std::string, std::less<>> codes = {
        "access_required",
        "request_in_progress",
        "request_uncertain",
        "model_mismatch",
        "service_busy",
        "rate_limit_exceeded",
        "connection_unavailable",
        "service_unavailable",
        "invalid_request",
        "request_too_large",
        "request_conflict",
        "test_account",
        "cost_estimate_unavailable",
        "service_disabled",
        "provider_request_rejected",
        "provider_access_unavailable",
        "provider_quota_unavailable",
        "provider_model_unavailable",
    };
    return codes;
}

bool AIServiceFailure::validRequestID(std::string_view text)
{
    return text.size() == 64
        && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace skeinwell
