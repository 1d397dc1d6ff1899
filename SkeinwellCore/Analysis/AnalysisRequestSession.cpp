#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"

#include <cmath>
#include <stdexcept>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Analysis/RateLimitPolicy.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell {

namespace {

// The service's own marker of an answer it had stored and sent again.
constexpr std::string_view serviceCacheHitHeader = "x-tavrin-cache-hit";

std::optional<double> serviceRetryDelay(const std::exception_ptr& error)
{
    const std::optional<AIServiceFailure> failure = errorAs<AIServiceFailure>(error);
    if (!failure || !failure->isSafeToRetry() || !failure->retryAfter())
        return std::nullopt;
    const double seconds = *failure->retryAfter();
    if (!std::isfinite(seconds) || seconds < 0 || seconds > RateLimitPolicy::maximumRetryDelay)
        return std::nullopt;
    return seconds;
}

} // namespace

AnalysisRequestSession::AnalysisRequestSession(
    std::string model, std::shared_ptr<const Clock> clock, Connections connections)
    : m_clock(std::move(clock)), m_connections(std::move(connections)),
      m_stats(UsageAccounting::started(std::move(model), m_clock->now()))
{
    if (!m_connections.transport && !m_connections.platform)
        throw std::invalid_argument("a request session needs a transport");
}

std::optional<std::string> AnalysisRequestSession::lastResponseModel() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastResponseModel;
}

AnalysisUsage AnalysisRequestSession::stats() const
{
    const std::lock_guard lock(m_mutex);
    return m_stats;
}

void AnalysisRequestSession::throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

template <class Change>
void AnalysisRequestSession::changeStats(Change&& change)
{
    AnalysisUsage copy;
    {
        const std::lock_guard lock(m_mutex);
        change(m_stats);
        copy = m_stats;
    }
    if (m_connections.usage)
        m_connections.usage(std::move(copy));
}

void AnalysisRequestSession::setLastResponseModel(std::optional<std::string> model)
{
    const std::lock_guard lock(m_mutex);
    m_lastResponseModel = std::move(model);
}

void AnalysisRequestSession::recordCacheHit(std::string_view stage)
{
    const Date now = m_clock->now();
    changeStats([&](AnalysisUsage& stats) {
        stats.reusedSteps = UsageAccounting::saturatingSum(stats.reusedSteps, 1);
        UsageAccounting::recordStage(stats, std::string(stage), now, "", 0, "cached", false, now);
    });
}

HttpResponse AnalysisRequestSession::sendWithRetry(
    const HttpRequest& request, std::string_view stage, std::stop_token stop)
{
    setLastResponseModel(std::nullopt);
    if (m_connections.progress)
        m_connections.progress(std::string(stage));
    bool firstAttempt = true;
    for (;;) {
        changeStats([](AnalysisUsage& stats) { stats.requests = UsageAccounting::saturatingSum(stats.requests, 1); });
        const Date attemptStarted = m_clock->now();
        HttpResponse reply;
        try {
            reply = AnalysisAPI::perform(request, m_connections.transport.get(), m_connections.platform.get(), stop);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const std::optional<AIServiceFailure> failure = errorAs<AIServiceFailure>(error);
            const Date now = m_clock->now();
            changeStats([&](AnalysisUsage& stats) {
                UsageAccounting::recordStage(
                    stats, std::string(stage), attemptStarted, "", failure ? failure->status() : 0, "failed", false, now);
            });
            const std::optional<double> delay = firstAttempt ? serviceRetryDelay(error) : std::nullopt;
            if (!delay)
                std::rethrow_exception(error);
            waitBeforeRetry(*delay, waitingForService, stop);
            firstAttempt = false;
            continue;
        }

        const nlohmann::json body = ReplyJson::parse(reply.body);
        const std::string* model = ReplyJson::text(&body, "model");
        setLastResponseModel(model ? std::optional<std::string>(*model) : std::nullopt);
        const auto marker = reply.headers.find(std::string(serviceCacheHitHeader));
        const bool replayed = marker != reply.headers.end() && Text::lowercased(marker->second) == "true";
        const Date now = m_clock->now();
        changeStats([&](AnalysisUsage& stats) {
            if (replayed)
                stats.reusedSteps = UsageAccounting::saturatingSum(stats.reusedSteps, 1);
            UsageAccounting::recordStage(stats, std::string(stage), attemptStarted, reply.body, reply.statusCode,
                replayed ? "cached" : "response", replayed, now);
            stats.rateLimitDetails = RateLimitPolicy::details(reply.headers);
        });

        const std::optional<double> delay = firstAttempt
            ? RateLimitPolicy::retryDelay(reply.statusCode, reply.body, reply.headers, m_clock->now())
            : std::nullopt;
        if (!delay)
            return reply;
        waitBeforeRetry(*delay, waitingForOpenAI, stop);
        firstAttempt = false;
    }
}

std::string AnalysisRequestSession::checkedAnswer(const HttpResponse& reply, std::string_view stage) const
{
    try {
        return AnalysisAPI::checkedResponseBytes(reply.body, reply.statusCode);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        throw AnalysisError(std::string(stage) + ": " + failure.what());
    }
}

void AnalysisRequestSession::failAfterReply(int status, std::exception_ptr failure) const
{
    const std::string details = stats().rateLimitDetails;
    if (status != 429 || details.empty())
        std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        throw AnalysisError(std::string(error.what()) + " " + details);
    }
}

void AnalysisRequestSession::waitBeforeRetry(double seconds, std::string_view message, const std::stop_token& stop)
{
    throwIfStopped(stop);
    const double wholeSeconds = std::ceil(seconds);
    for (double second = 0; second < wholeSeconds; ++second) {
        throwIfStopped(stop);
        if (m_connections.progress)
            m_connections.progress(std::string(message));
        if (m_connections.retryWait)
            m_connections.retryWait(static_cast<std::int64_t>(wholeSeconds - second));
        if (!m_clock->sleepFor(1, stop))
            throw CancellationError();
    }
    throwIfStopped(stop);
    if (m_connections.retryWait && wholeSeconds > 0)
        m_connections.retryWait(0);
}

void AnalysisRequestSession::forget(const HttpRequest& request) const
{
    if (m_connections.cache)
        m_connections.cache->remove(request.body);
}

void AnalysisRequestSession::reused(std::int64_t count)
{
    const Date now = m_clock->now();
    changeStats([&](AnalysisUsage& stats) {
        stats.reusedSteps = UsageAccounting::saturatingSum(stats.reusedSteps, count);
        UsageAccounting::finish(stats, now);
    });
}

} // namespace skeinwell
