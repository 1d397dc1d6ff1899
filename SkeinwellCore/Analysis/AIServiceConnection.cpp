#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"

#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"

namespace skeinwell {

namespace {

constexpr const char* requestUncertainMessage
    = "Tavrin couldn’t confirm this request finished. Your recording is safe. Please contact support.";

const std::map<std::string, std::string, std::less<>>& serviceFailureMessages()
{
    static const std::map<std::string, std::string, std::less<>> messages = [] {
        const std::string busy = "Tavrin is busy. Your work is saved; please try again shortly.";
        const std::string unprepared = "Tavrin couldn’t prepare this request. Your work is saved; please contact support.";
        const std::string attention
            = "Tavrin’s AI service needs attention. Your work is saved; please contact support.";
        return std::map<std::string, std::string, std::less<>>{
            {"access_required", "Sign in to Tavrin to continue."},
            {"request_in_progress", "Tavrin is still working on this request. Please try again shortly."},
            {"request_uncertain", requestUncertainMessage},
            {"model_mismatch", "Tavrin needs an update before it can continue."},
            {"service_busy", busy},
            {"rate_limit_exceeded", busy},
            {"provider_request_rejected", unprepared},
            {"invalid_request", unprepared},
            {"request_too_large", "This request needs to be smaller. Your work is saved; please contact support."},
            {"test_account", "This test account can sign in but can’t use AI reviews. Please contact support."},
            {"provider_access_unavailable", attention},
            {"provider_quota_unavailable", attention},
            {"provider_model_unavailable", attention},
            {"service_disabled", attention},
            {"cost_estimate_unavailable",
                "Tavrin couldn’t check the AI cost for this request. Your work is saved; please contact support."},
            {"request_conflict",
                "Tavrin couldn’t safely continue this request. Your work is saved; please contact support."},
        };
    }();
    return messages;
}

// The text of {"error": {"code": text}}; empty for every other body.
std::string serviceErrorCode(std::string_view data)
{
    const nlohmann::json body = nlohmann::json::parse(data, nullptr, false);
    if (!body.is_object())
        return {};
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return {};
    const auto code = error->find("code");
    return code != error->end() && code->is_string() ? code->get<std::string>() : std::string();
}

std::optional<double> serviceRetryAfter(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    double seconds = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, seconds);
    if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds < 0 || seconds > 120)
        return std::nullopt;
    return seconds;
}

std::optional<std::string> headerValue(const HttpHeaders& headers, const std::string& name)
{
    const auto found = headers.find(name);
    return found == headers.end() ? std::nullopt : std::optional(found->second);
}

class AIServiceRelayTransport final : public HttpTransport {
public:
    AIServiceRelayTransport(AIServiceConnection connection, ServiceNetwork network)
        : m_connection(std::move(connection)), m_network(std::move(network))
    {
    }

    HttpResponse send(const HttpRequest& incoming, std::stop_token stop) override
    {
        const HttpRequest request = m_connection.request(incoming);
        const std::string& requestID = request.headers.at("X-Tavrin-Request-ID");
        HttpResponse reply;
        try {
            reply = m_network.transport->send(request, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const NetworkError& error) {
            if (stop.stop_requested())
                throw CancellationError();
            if (BackgroundAnalysisPolicy::isConnectionFailure(error.kind()))
                throw AIServiceFailure("connection_unavailable", 0, std::nullopt, requestID,
                    AIServiceConnection::connectionUnavailableMessage);
            throw AIServiceFailure("request_uncertain", 0, std::nullopt, requestID, requestUncertainMessage);
        } catch (const std::exception&) {
            if (stop.stop_requested())
                throw CancellationError();
            throw AIServiceFailure("request_uncertain", 0, std::nullopt, requestID, requestUncertainMessage);
        }
        if (stop.stop_requested())
            throw CancellationError();
        if (!m_network.injected)
            reply.headers = relayedHeaders(reply.headers);
        if (reply.statusCode == 200)
            return reply;
        throw AIServiceConnection::failure(reply.body, reply.statusCode, headerValue(reply.headers, "retry-after"),
            requestID);
    }

private:
    // The two headers the relay reports, and only these.
    static HttpHeaders relayedHeaders(const HttpHeaders& received)
    {
        HttpHeaders kept;
        if (const auto retry = headerValue(received, "retry-after"))
            kept["retry-after"] = *retry;
        if (headerValue(received, "x-tavrin-cache-hit") == "true")
            kept["x-tavrin-cache-hit"] = "true";
        return kept;
    }

    AIServiceConnection m_connection;
    ServiceNetwork m_network;
};

} // namespace

AIServiceConnection::AIServiceConnection(AIServiceConfiguration configuration, std::string token)
    : m_configuration(std::move(configuration)), m_token(std::move(token))
{
    if (!isSessionToken(m_token, m_configuration.tokenPrefix()))
        throw AnalysisError(signInMessage);
}

bool AIServiceConnection::isTokenText(std::string_view text, std::size_t length)
{
    if (text.size() != length)
        return false;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

bool AIServiceConnection::isSessionToken(std::string_view token, std::string_view prefix)
{
    return token.starts_with(prefix) && isTokenText(token.substr(prefix.size()), tokenLength);
}

HttpRequest AIServiceConnection::request(const HttpRequest& incoming) const
{
    if (incoming.url != AnalysisAPI::responsesEndpoint || incoming.method != "POST" || incoming.body.empty())
        throw AnalysisError(updateMessage);
    const nlohmann::json body = JsonReader::parse(incoming.body);
    if (!body.is_object())
        throw AnalysisError(updateMessage);
    const auto model = body.find("model");
    if (model == body.end() || !model->is_string() || model->get_ref<const std::string&>() != m_configuration.model())
        throw AnalysisError(updateMessage);

    HttpRequest relayed;
    relayed.method = "POST";
    relayed.url = m_configuration.endpoint("v1/responses");
    relayed.body = incoming.body;
    relayed.timeout = incoming.timeout;
    relayed.idleTimeout = incoming.idleTimeout;
    relayed.maximumResponseBytes = incoming.maximumResponseBytes;
    relayed.headers = {
        {"Content-Type", "application/json"},
        {"Authorization", "Bearer " + m_token},
        {"X-Tavrin-Access-Version", "1"},
        // The reply cache's key of the same body, so a retry and the cache
        // name the request alike.
        {"X-Tavrin-Request-ID", AnalysisResponseCache::key(incoming.body)},
    };
    return relayed;
}

std::shared_ptr<HttpTransport> AIServiceConnection::transport(ServiceNetwork network) const
{
    return std::make_shared<AIServiceRelayTransport>(*this, std::move(network));
}

AIServiceFailure AIServiceConnection::failure(std::string_view data, int status,
    const std::optional<std::string>& retry, const std::optional<std::string>& requestID)
{
    std::string code = serviceErrorCode(data);
    const auto& messages = serviceFailureMessages();
    const auto known = messages.find(code);
    std::string message;
    if (known != messages.end())
        message = known->second;
    else if (status == 401)
        message = "Sign in to Tavrin to continue.";
    else
        message = "Tavrin couldn’t finish this request. Your work is saved; please try again shortly.";
    if (!AIServiceFailure::knownCodes().contains(code))
        code = "service_unavailable";
    std::optional<std::string> keptID = requestID && AIServiceFailure::validRequestID(*requestID) ? requestID
                                                                                                 : std::nullopt;
    return AIServiceFailure(std::move(code), status, serviceRetryAfter(retry), std::move(keptID), std::move(message));
}

} // namespace skeinwell
