#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"

namespace skeinwell {

class AnalysisResponseCache;

// The usage of one guide preparation across its requests. Both stages of a
// run share one recorder, from any thread: each change and the report of a
// copy of the result happen under one lock, so reports arrive in order and
// each shows a consistent record. The report callback must only post.
class SetupUsageRecorder {
public:
    using Report = std::function<void(const AnalysisUsage&)>;

    // Starts the record for `model` at the clock's time, every count 0. The
    // clock must outlive the recorder.
    SetupUsageRecorder(std::string model, Report report, const Clock& clock);

    AnalysisUsage value() const;

    // A request is about to be sent.
    void countRequest();
    // A reply was taken from the cache: one more reused step, recorded as a
    // "cached" stage starting now.
    void countReuse(std::string stage);
    // One sent attempt: its reply (empty when it failed), HTTP status (0 when
    // none), outcome ("response" or "failed") and whether the relay replayed
    // a stored answer.
    void recordStage(
        std::string stage, Date started, std::string_view data, int status, std::string outcome, bool replayed);

private:
    void reportLocked() const;

    mutable std::mutex m_mutex;
    AnalysisUsage m_value;
    Report m_report;
    const Clock& m_clock;
};

// One exchange of a guide stage with the Responses API, and the readers of
// its reply. A guide request is sent at most once: nothing here retries or
// reads rate-limit headers; the pipeline decides what a failure means.
namespace SetupResearch {

inline constexpr std::int64_t maximumOutputTokens = 7000;
// A direct request fails after this long without a received byte…
inline constexpr double requestTimeoutSeconds = 90;
// …and after this long in all.
inline constexpr double sessionTimeoutSeconds = 100;

inline constexpr std::string_view timeoutMessage
    = "OpenAI did not finish the setup request in time. Your recording is safe. Any completed setup work is saved; "
      "you do not need to analyse the recording again.";
inline constexpr std::string_view outOfAnswerSpaceMessage
    = "OpenAI ran out of answer space before finishing the guide. No guide was saved.";
inline constexpr std::string_view spendingLimitMessage
    = "Your OpenAI API account has reached its credit or spending limit. Check API billing. Your recording is safe.";
inline constexpr std::string_view requestLimitMessage
    = "OpenAI has reached a request limit. Please wait before checking setup again. Your recording is safe; no need "
      "to analyse it again.";
inline constexpr std::string_view keyMessage = "Check your OpenAI API key in Settings.";

// The reply of one exchange: its body as a JSON object, and the request that
// was built for it, which names the reply in the response cache.
struct Response {
    nlohmann::json object;
    HttpRequest request;
};

// How the requests of one guide preparation travel. With `transport` (the
// relay of the signed-in service, or an isolated runtime's) every request
// goes through it unchanged; otherwise `platform`, the application's HTTPS
// client, sends it to the Responses endpoint. The time limits apply to the
// request itself; tests shorten them.
struct SetupConnection {
    HttpTransport* transport = nullptr;
    HttpTransport* platform = nullptr;
    // The "setup-checkpoints" cache of the open store; none without a store.
    const AnalysisResponseCache* cache = nullptr;
    const Clock* clock = nullptr;
    double requestTimeout = requestTimeoutSeconds;
    double sessionTimeout = sessionTimeoutSeconds;
};

// Builds the request (the model, "store" false, the instructions, the input,
// 7000 output tokens, medium reasoning for the one model that takes it, then
// every member of `extras` in place of one of the same name), answers it
// from the cache when a completed reply with an answer is stored there
// (unless `bypassCache`), and otherwise sends it once. A 200 reply that is a
// JSON object is stored, and set aside again when it holds no answer.
// Throws the reply readers' errors, `responseError` for any status but 200
// (redirects included; such replies are never stored), the JSON reader's
// DecodingError for a body that is not JSON, AnalysisError with
// timeoutMessage when the direct request times out, the relay's failures
// unchanged, and CancellationError when `stop` is requested before sending
// or while the reply arrives. Every attempt is recorded in `recorder`.
Response send(std::string_view key, std::string_view model, std::string_view instructions, std::string_view input,
    const nlohmann::json& extras, const SetupConnection& connection, std::string_view stage,
    SetupUsageRecorder& recorder, bool bypassCache, std::stop_token stop);

// The answer of a completed reply: its "output_text" parts, joined with line
// feeds. Throws the check error "empty-answer" when there is none, the
// out-of-space message, "response-filtered" or "response-not-completed" for
// an unfinished reply.
std::string outputText(const nlohmann::json& reply);

// Every address the reply's web searches read or its answer cited.
std::set<std::string> sourceURLs(const nlohmann::json& reply);

// The user's message for a failed request with this status and body.
AnalysisError responseError(int status, std::string_view data);

} // namespace SetupResearch

} // namespace skeinwell
