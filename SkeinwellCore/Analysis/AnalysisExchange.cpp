#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"

#include <array>
#include <stdexcept>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"

namespace skeinwell::AnalysisAPI {

namespace {

// The reply headers the session reads: the retry wait and the rate limits.
constexpr std::array<std::string_view, 10> keptReplyHeaders = {
    "retry-after",
    "x-ratelimit-limit-tokens",
    "x-ratelimit-remaining-tokens",
    "x-ratelimit-reset-tokens",
    "x-ratelimit-limit-requests",
    "x-ratelimit-remaining-requests",
    "x-ratelimit-reset-requests",
    "x-ratelimit-limit-project-tokens",
    "x-ratelimit-remaining-project-tokens",
    "x-ratelimit-reset-project-tokens",
};

std::string asciiLowercased(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

HttpHeaders keptHeaders(const HttpHeaders& headers)
{
    HttpHeaders kept;
    for (const auto& [name, value] : headers) {
        std::string lowered = asciiLowercased(name);
        for (std::string_view wanted : keptReplyHeaders)
            if (lowered == wanted)
                kept.emplace(std::move(lowered), value);
    }
    return kept;
}

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

[[noreturn]] void failWith(std::string_view message)
{
    throw AnalysisError(std::string(message));
}

std::string answerOfSuccess(std::string_view data)
{
    const nlohmann::json first = ReplyJson::parse(data);
    if (const std::string* status = ReplyJson::text(&first, "status"); status && *status == "incomplete") {
        const std::string* reason = ReplyJson::text(ReplyJson::object(&first, "incomplete_details"), "reason");
        if (reason && *reason == "max_output_tokens")
            failWith(outOfResponseSpaceMessage);
        if (reason && *reason == "content_filter")
            failWith(contentFilterMessage);
    }

    const nlohmann::json reply = ReplyJson::document(data);
    const std::string* status = ReplyJson::text(&reply, "status");
    const nlohmann::json* output = ReplyJson::arrayOfObjects(&reply, "output");
    if (!status || *status != "completed" || !output)
        failWith(incompleteResponseMessage);

    std::vector<const nlohmann::json*> parts;
    for (const nlohmann::json& item : *output)
        if (const nlohmann::json* content = ReplyJson::array(&item, "content"))
            for (const nlohmann::json& part : *content)
                parts.push_back(&part);
    for (const nlohmann::json* part : parts)
        if (const std::string* type = ReplyJson::text(part, "type"); type && *type == "refusal")
            failWith(refusalMessage);

    std::string answer;
    for (const nlohmann::json* part : parts) {
        const std::string* type = ReplyJson::text(part, "type");
        const std::string* text = ReplyJson::text(part, "text");
        if (type && *type == "output_text" && text)
            answer += *text;
    }
    if (answer.empty())
        failWith(emptyAnswerMessage);
    return answer;
}

std::string_view rateLimitCause(std::string_view data)
{
    const nlohmann::json reply = ReplyJson::parse(data);
    const nlohmann::json* error = ReplyJson::object(&reply, "error");
    if (!error)
        return unrecognisedRateLimitMessage;
    if (const std::string* code = ReplyJson::text(error, "code")) {
        if (*code == "credit_balance_exhausted")
            return creditExhaustedMessage;
        if (*code == "organization_spend_limit_exceeded" || *code == "project_spend_limit_exceeded")
            return spendLimitMessage;
        if (*code == "organization_usage_limit_exceeded")
            return usageLimitMessage;
        if (*code == "rate_limit_exceeded" || *code == "slow_down")
            return rateLimitMessage;
        if (*code == "insufficient_quota")
            return quotaMessage;
    }
    const std::string* type = ReplyJson::text(error, "type");
    return type && *type == "insufficient_quota" ? quotaMessage : unrecognisedRateLimitMessage;
}

} // namespace

HttpResponse perform(const HttpRequest& request, HttpTransport* transport, HttpTransport* platform, std::stop_token stop)
{
    if (!transport && !platform)
        throw std::invalid_argument("no transport to send the request");
    throwIfStopped(stop);
    if (transport) {
        HttpResponse reply = transport->send(request, stop);
        throwIfStopped(stop);
        return reply;
    }
    HttpResponse reply = platform->send(request, stop);
    throwIfStopped(stop);
    if (reply.statusCode < 100 || reply.statusCode > 999)
        failWith(noResponseMessage);
    reply.headers = keptHeaders(reply.headers);
    return reply;
}

std::string checkedResponseBytes(std::string_view data, int statusCode)
{
    if (statusCode >= 200 && statusCode <= 299)
        return answerOfSuccess(data);
    switch (statusCode) {
    case 401:
        failWith(rejectedKeyMessage);
    case 403:
        failWith(modelAccessMessage);
    case 429:
        failWith(rateLimitCause(data));
    default:
        throw AnalysisError("The AI service returned HTTP " + Text::decimal(statusCode)
            + ". Your local history is safe; try again later.");
    }
}

AnalysisResult parse(std::string_view data, int statusCode, std::span<const Activity> entries, bool validate, Date now)
{
    std::string answer;
    try {
        answer = checkedResponseBytes(data, statusCode);
    } catch (const AnalysisError& failure) {
        throw AnalysisError("Analysis: " + failure.message());
    } catch (const DecodingError& failure) {
        // A success body that is not JSON: still the reply's own failure.
        throw AnalysisError(std::string("Analysis: ") + failure.what());
    }
    const nlohmann::json parsed = ReplyJson::document(answer);
    AnalysisResult result = AnalysisResult::fromJson(JsonReader(parsed), now);
    if (!validate)
        return result;
    return SuggestionValidation::validate(result, entries, SuggestionValidation::directReviewStage);
}

} // namespace skeinwell::AnalysisAPI
