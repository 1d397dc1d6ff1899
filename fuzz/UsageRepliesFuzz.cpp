// A reply body as the Responses API might send it, read for usage and for a
// retry: recording it never fails, never makes a total negative or adds
// more than one reply with usage, and the record still encodes to stable
// bytes. The same text as a rate-limit or Retry-After header value gives a
// summary or a wait within their bounds.
#include <string>

#include "SkeinwellCore/Analysis/RateLimitPolicy.hpp"
#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

AnalysisUsage readFuzzedUsage(const JsonReader& reader)
{
    return AnalysisUsage::fromJson(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    constexpr Date start{800'000'000};

    AnalysisUsage usage = UsageAccounting::started("gpt-6.1-sol", start);
    UsageAccounting::recordStage(usage, "first", start, text, 200, "response", false, start + 1);
    fuzzing::require(usage.responsesWithUsage <= 1, "one reply adds at most one reply with usage");
    UsageAccounting::recordStage(usage, "second", start + 1, text, 200, "response", false, start + 2);
    fuzzing::require(usage.stages && usage.stages->size() == 2, "every attempt appends one stage");
    fuzzing::require(usage.inputTokens >= 0 && usage.outputTokens >= 0 && usage.reasoningTokens >= 0
            && usage.cachedInputTokens.value_or(0) >= 0 && usage.cacheWriteTokens.value_or(0) >= 0,
        "totals are never negative");
    fuzzing::require(usage.cachedInputTokens.value_or(0) <= usage.inputTokens, "cached input is part of the input");
    (void)UsageAccounting::display(usage);

    const std::string once = JsonWriter().write(usage.toJson());
    fuzzing::requireStableEncoding(once, readFuzzedUsage);

    const std::string value(text);
    const std::string details = RateLimitPolicy::details({{"x-ratelimit-remaining-requests", value}});
    fuzzing::require(details.empty() || details == "Requests remaining: " + value, "a value is kept whole or not at all");
    const std::optional<double> wait
        = RateLimitPolicy::retryDelay(429, R"({"error":{"code":"slow_down"}})", {{"retry-after", value}}, start);
    fuzzing::require(!wait || (*wait >= 0 && *wait <= RateLimitPolicy::maximumRetryDelay), "waits stay within 0…120 s");
    return 0;
}
