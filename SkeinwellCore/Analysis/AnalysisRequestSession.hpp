#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"

namespace skeinwell {

// Carries every model request of one analysis run: the run's reply cache
// first, then one send (and at most one retry after a rate limit or a busy
// service), each attempt counted in the run's usage, the reply checked,
// decoded and cached. Its operations block the analysis worker that calls
// them, one at a time; `stats` and `lastResponseModel` may be read from any
// thread. The callbacks are called in order from that worker and must only
// post what they are given.
class AnalysisRequestSession {
public:
    using ProgressCallback = std::function<void(std::string)>;
    using UsageCallback = std::function<void(AnalysisUsage)>;
    // Whole seconds left before a waited-for retry is sent: called as each
    // second of the wait begins, and with 0 once the wait is over.
    using RetryWaitCallback = std::function<void(std::int64_t)>;

    static constexpr std::string_view waitingForOpenAI = "Waiting for OpenAI…";
    static constexpr std::string_view waitingForService = "Waiting for Tavrin…";

    // What a run hands its session; any part but the clock may be absent.
    // Without `transport` requests go to `platform`, the application's HTTPS
    // client (the core never names one), which must then be present.
    struct Connections {
        std::shared_ptr<HttpTransport> transport;
        std::shared_ptr<HttpTransport> platform;
        std::shared_ptr<const AnalysisResponseCache> cache;
        ProgressCallback progress;
        UsageCallback usage;
        RetryWaitCallback retryWait;
    };

    // Throws std::invalid_argument when neither transport is given.
    AnalysisRequestSession(std::string model, std::shared_ptr<const Clock> clock, Connections connections);

    // The "model" of the latest reply of the request in progress.
    std::optional<std::string> lastResponseModel() const;
    AnalysisUsage stats() const;

    // The cached answer of the request, counted as a reused step; nothing
    // when the cache has none. A request body the cache cannot key fails.
    template <class Answer>
    std::optional<Answer> saved(const HttpRequest& request, std::string_view stage, std::stop_token stop)
    {
        throwIfStopped(stop);
        if (!m_connections.cache)
            return std::nullopt;
        std::optional<Answer> answer = m_connections.cache->load<Answer>(request.body);
        if (answer)
            recordCacheHit(stage);
        return answer;
    }

    // The request's answer: cached, or sent, checked, decoded and cached. A
    // failed reply check fails with AnalysisError "<stage>: <reason>"; a
    // failed send with the transport's own error.
    template <class Answer>
    Answer response(const HttpRequest& request, std::string_view stage, std::stop_token stop)
    {
        throwIfStopped(stop);
        if (std::optional<Answer> cached = saved<Answer>(request, stage, stop))
            return std::move(*cached);
        const HttpResponse reply = sendWithRetry(request, stage, stop);
        try {
            const std::string answerText = checkedAnswer(reply, stage);
            const nlohmann::json parsed = ReplyJson::document(answerText);
            Answer answer = CachedAnswerCodec<Answer>::decode(parsed, m_clock->now());
            if constexpr (std::is_same_v<Answer, ToolEvidenceReport>)
                answer.extractionModel = lastResponseModel();
            throwIfStopped(stop);
            if (m_connections.cache)
                m_connections.cache->save(answer, request.body);
            return answer;
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            failAfterReply(reply.statusCode, std::current_exception());
        }
    }

    // `check` of an answer of `request`, whose result it returns. A check
    // that fails takes the reply out of the cache before its error goes
    // on, so the run the user repeats asks the model again instead of
    // failing the same way until the saved reply expires.
    template <class Check>
    decltype(auto) refusingFailed(const HttpRequest& request, Check&& check) const
    {
        try {
            return std::forward<Check>(check)();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            forget(request);
            throw;
        }
    }

    // Takes the saved reply of `request` out of the cache, if there is one.
    void forget(const HttpRequest& request) const;

    // Counts evidence parts the run took from its ledger instead of asking.
    void reused(std::int64_t count);

private:
    static void throwIfStopped(const std::stop_token& stop);
    void recordCacheHit(std::string_view stage);
    // Every send of one request, with its one retry; the reply that ends it.
    HttpResponse sendWithRetry(const HttpRequest& request, std::string_view stage, std::stop_token stop);
    std::string checkedAnswer(const HttpResponse& reply, std::string_view stage) const;
    [[noreturn]] void failAfterReply(int status, std::exception_ptr failure) const;
    void waitBeforeRetry(double seconds, std::string_view message, const std::stop_token& stop);
    // Changes the statistics under the lock, then hands a copy to `usage`.
    template <class Change>
    void changeStats(Change&& change);
    void setLastResponseModel(std::optional<std::string> model);

    const std::shared_ptr<const Clock> m_clock;
    const Connections m_connections;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_lastResponseModel;
    AnalysisUsage m_stats;
};

} // namespace skeinwell
