#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"

// One exchange of a review request with the Responses API, and the checks a
// reply must pass before its answer is decoded. Nothing here retries: the
// request session decides that.
namespace skeinwell {

struct Activity;

namespace AnalysisAPI {

inline constexpr std::string_view noResponseMessage = "No response from the AI service.";
inline constexpr std::string_view outOfResponseSpaceMessage
    = "The AI ran out of response space before finishing this section. No new report was saved. Use a shorter "
      "section; retrying the same request may fail again.";
inline constexpr std::string_view contentFilterMessage
    = "The AI stopped this section because of a content filter. Review the selected activity before retrying. No new "
      "report was saved.";
inline constexpr std::string_view incompleteResponseMessage
    = "The AI response was incomplete. No suggestions were saved. Try again.";
inline constexpr std::string_view refusalMessage
    = "The AI service declined this analysis. Review the activity before trying again.";
inline constexpr std::string_view emptyAnswerMessage = "The AI response contained no analysis.";
inline constexpr std::string_view modelAccessMessage
    = "This API account cannot access the selected model. Check your account and model.";
inline constexpr std::string_view creditExhaustedMessage
    = "Your OpenAI API credit balance is exhausted. Check API billing before trying again.";
inline constexpr std::string_view spendLimitMessage
    = "Your OpenAI API spend limit has been reached. Check your account or project limits before trying again.";
inline constexpr std::string_view usageLimitMessage
    = "Your OpenAI API account has reached its usage limit. Check your API account limits before trying again.";
inline constexpr std::string_view rateLimitMessage
    = "The selected model reached an API rate limit. Wait before retrying. If it persists, select a shorter session "
      "or check the model's token and request limits. This error does not indicate missing credit.";
inline constexpr std::string_view quotaMessage
    = "Your OpenAI API quota is unavailable. Check API credits and account limits before retrying; waiting alone may "
      "not resolve this.";
inline constexpr std::string_view unrecognisedRateLimitMessage
    = "The API returned HTTP 429 without a recognised cause. Check API limits and billing; no automatic retry was "
      "made.";

// Sends one request. With `transport` (a relay or a runtime without
// network) its reply is returned unchanged. Without, `platform`, the
// application's HTTPS client, sends it; only the retry and rate-limit
// headers are kept, and an exchange that produced no HTTP status fails with
// noResponseMessage. Transport errors pass through unchanged; the stop is
// checked before sending and once the reply is in (a reply that arrives
// after a stop is dropped). Throws CancellationError on a stop, and
// std::invalid_argument when neither transport is given.
HttpResponse perform(
    const HttpRequest& request, HttpTransport* transport, HttpTransport* platform, std::stop_token stop);

// The model's JSON answer inside a reply: the "output_text" parts of a
// completed reply joined without separator. Every other reply fails with
// AnalysisError and the sentence for its status and error code, except a
// 2xx body that is not JSON, which fails with the parser's DecodingError.
std::string checkedResponseBytes(std::string_view data, int statusCode);

// A reply read as an analysis result. A reply that fails its checks fails
// with AnalysisError "Analysis: <reason>"; an answer that does not decode
// fails with its DecodingError unchanged. With `validate` the suggestions
// are checked against `entries` as a direct review's are; `now` stands in
// for a guide's missing preparation time, which a model answer never has.
AnalysisResult parse(std::string_view data, int statusCode, std::span<const Activity> entries, bool validate, Date now);

} // namespace AnalysisAPI

} // namespace skeinwell
