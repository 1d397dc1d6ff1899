#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/RateLimitPolicy.hpp"

namespace skeinwell {
namespace {

TEST(RateLimitPolicyTest, DetailsFollowTheHeaderTableAndKeepOnlyNumbersAndDurations)
{
    EXPECT_EQ(RateLimitPolicy::details({{"x-ratelimit-remaining-requests", "4"}, {"x-ratelimit-reset-tokens", "6m0.5s"}}),
        "Token reset: 6m0.5s \u00B7 Requests remaining: 4");
    EXPECT_EQ(RateLimitPolicy::details({
                  {"x-ratelimit-limit-tokens", "ninety thousand"},
                  {"x-ratelimit-remaining-tokens", std::string(31, '1')},
                  {"x-ratelimit-limit-requests", std::string(30, '1')},
                  {"X-RateLimit-Reset-Requests", "1s"},
                  {"x-ratelimit-reset-project-tokens", "120ms"},
                  {"x-ratelimit-remaining-project-tokens", "5\n"},
                  {"x-ratelimit-limit-project-tokens", "1.5h2d"},
              }),
        "Request limit: " + std::string(30, '1') + " \u00B7 Project token limit: 1.5h2d \u00B7 Project token reset: 120ms");
    EXPECT_EQ(RateLimitPolicy::details({{"retry-after", "3"}}), "");
}

TEST(RateLimitPolicyTest, RetryDelayOnlyForARateLimitWithAUsableWait)
{
    constexpr Date now{800'000'000};
    // 800,000,000 s after 2001 is 2026-05-09 06:13:20 GMT, a Saturday.
    const std::string limited = R"({"error":{"code":"rate_limit_exceeded","type":"requests"}})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> retryAfter;
        std::optional<double> delay;
    };
    const std::vector<Case> cases = {
        {"seconds", 429, limited, "7", 7},
        {"the longest wait", 429, limited, "120", 120},
        {"a fraction", 429, R"({"error":{"code":"slow_down"}})", "0.25", 0.25},
        {"too long", 429, limited, "121", {}},
        {"negative", 429, limited, "-1", {}},
        {"words", 429, limited, "soon", {}},
        {"a unit", 429, limited, "5s", {}},
        {"a date 30 s ahead", 429, limited, "Sat, 09 May 2026 06:13:50 GMT", 30},
        {"a date in the past", 429, limited, "Sat, 09 May 2026 05:00:00 GMT", 0},
        {"a date too far ahead", 429, limited, "Sat, 09 May 2026 06:15:21 GMT", {}},
        {"a date with trailing text", 429, limited, "Sat, 09 May 2026 06:13:50 GMT later", {}},
        {"a date with an impossible day", 429, limited, "Sat, 31 Feb 2026 06:13:50 GMT", {}},
        {"no header", 429, limited, {}, {}},
        {"another status", 503, limited, "7", {}},
        {"another code", 429, R"({"error":{"code":"insufficient_quota"}})", "7", {}},
        {"a body that is not JSON", 429, "Too Many Requests", "7", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HttpHeaders headers;
        if (row.retryAfter)
            headers["retry-after"] = *row.retryAfter;
        EXPECT_EQ(RateLimitPolicy::retryDelay(row.status, row.body, headers, now), row.delay);
    }
}

} // namespace
} // namespace skeinwell
