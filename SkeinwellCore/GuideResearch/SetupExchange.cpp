#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell {

SetupUsageRecorder::SetupUsageRecorder(std::string model, Report report, const Clock& clock)
    : m_value(UsageAccounting::started(std::move(model), clock.now())), m_report(std::move(report)), m_clock(clock)
{
}

AnalysisUsage SetupUsageRecorder::value() const
{
    const std::lock_guard lock(m_mutex);
    return m_value;
}

void SetupUsageRecorder::countRequest()
{
    const std::lock_guard lock(m_mutex);
    m_value.requests = UsageAccounting::saturatingSum(m_value.requests, 1);
    reportLocked();
}

void SetupUsageRecorder::countReuse(std::string stage)
{
    const std::lock_guard lock(m_mutex);
    m_value.reusedSteps = UsageAccounting::saturatingSum(m_value.reusedSteps, 1);
    const Date now = m_clock.now();
    UsageAccounting::recordStage(m_value, std::move(stage), now, {}, 0, "cached", false, now);
    reportLocked();
}

void SetupUsageRecorder::recordStage(
    std::string stage, Date started, std::string_view data, int status, std::string outcome, bool replayed)
{
    const std::lock_guard lock(m_mutex);
    UsageAccounting::recordStage(
        m_value, std::move(stage), started, data, status, std::move(outcome), replayed, m_clock.now());
    reportLocked();
}

void SetupUsageRecorder::reportLocked() const
{
    if (m_report)
        m_report(m_value);
}

namespace SetupResearch {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The relay marks a reply it answered from its own store.
bool isServerReplay(const HttpHeaders& headers)
{
    for (const auto& [name, value] : headers)
        if (equalsIgnoringAsciiCase(name, "x-tavrin-cache-hit") && equalsIgnoringAsciiCase(value, "true"))
            return true;
    return false;
}

HttpRequest setupRequest(std::string_view key, std::string_view model, std::string_view instructions,
    std::string_view input, const nlohmann::json& extras, const SetupConnection& connection)
{
    nlohmann::json body = {
        {"model", model},
        {"store", false},
        {"instructions", instructions},
        {"input", input},
        {"max_output_tokens", maximumOutputTokens},
    };
    if (model == AnalysisAPI::solModel)
        body["reasoning"] = {{"effort", "medium"}};
    if (extras.is_object())
        for (const auto& [name, value] : extras.items())
            body[name] = value;

    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.headers = {
        {"Authorization", AnalysisAPI::authorization(key)},
        {"Content-Type", "application/json"},
    };
    request.body = JsonWriter::canonical().write(body);
    request.timeout = connection.sessionTimeout;
    request.idleTimeout = connection.requestTimeout;
    return request;
}

// The stored reply of this request when it is a completed answer; a stored
// reply that is anything else is set aside so that the request is sent.
// A completed reply without an answer is set aside and its failure thrown.
std::optional<nlohmann::json> reusableReply(const AnalysisResponseCache& cache, const HttpRequest& request)
{
    const std::optional<std::vector<std::uint8_t>> stored
        = cache.loadForRevalidation<std::vector<std::uint8_t>>(request.body);
    if (!stored)
        return std::nullopt;
    nlohmann::json reply
        = ReplyJson::parse(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    const std::string* status = ReplyJson::text(&reply, "status");
    if (!reply.is_object() || !status || *status != "completed") {
        cache.reject(request.body);
        return std::nullopt;
    }
    try {
        outputText(reply);
    } catch (...) {
        cache.reject(request.body);
        throw;
    }
    return reply;
}

// Checks the answer of a reply just stored, setting it aside when it has
// none.
void checkStoredAnswer(const SetupConnection& connection, const HttpRequest& request, const nlohmann::json& reply)
{
    try {
        outputText(reply);
    } catch (...) {
        if (connection.cache)
            connection.cache->reject(request.body);
        throw;
    }
}

} // namespace

Response send(std::string_view key, std::string_view model, std::string_view instructions, std::string_view input,
    const nlohmann::json& extras, const SetupConnection& connection, std::string_view stage,
    SetupUsageRecorder& recorder, bool bypassCache, std::stop_token stop)
{
    if (!connection.transport && !connection.platform)
        throw std::invalid_argument("no transport to send the setup request");
    if (stop.stop_requested())
        throw CancellationError();
    HttpRequest request = setupRequest(key, model, instructions, input, extras, connection);

    if (!bypassCache && connection.cache)
        if (std::optional<nlohmann::json> reply = reusableReply(*connection.cache, request)) {
            recorder.countReuse(std::string(stage));
            return {std::move(*reply), std::move(request)};
        }

    const Date started = connection.clock->now();
    recorder.countRequest();
    HttpResponse reply;
    bool replayed = false;
    try {
        if (connection.transport) {
            reply = connection.transport->send(request, stop);
            replayed = isServerReplay(reply.headers);
        } else
            reply = connection.platform->send(request, stop);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::optional<AIServiceFailure> service = errorAs<AIServiceFailure>(failure);
        recorder.recordStage(std::string(stage), started, {}, service ? service->status() : 0, "failed", false);
        if (!connection.transport)
            if (const std::optional<NetworkError> network = errorAs<NetworkError>(failure);
                network && network->kind() == NetworkError::Kind::timedOut)
                throw AnalysisError(std::string(timeoutMessage));
        throw;
    }
    recorder.recordStage(std::string(stage), started, reply.body, reply.statusCode, "response", replayed);

    if (stop.stop_requested())
        throw CancellationError();
    if (reply.statusCode != 200)
        throw responseError(reply.statusCode, reply.body);
    nlohmann::json object = ReplyJson::document(reply.body);
    if (!object.is_object())
        throw rejected("response-format");
    if (connection.cache)
        connection.cache->save(std::vector<std::uint8_t>(reply.body.begin(), reply.body.end()), request.body);
    checkStoredAnswer(connection, request, object);
    return {std::move(object), std::move(request)};
}

std::string outputText(const nlohmann::json& reply)
{
    const std::string* status = ReplyJson::text(&reply, "status");
    if (!status || *status != "completed") {
        const std::string* reason = ReplyJson::text(ReplyJson::object(&reply, "incomplete_details"), "reason");
        if (reason && *reason == "max_output_tokens")
            throw AnalysisError(std::string(outOfAnswerSpaceMessage));
        throw rejected(reason && *reason == "content_filter" ? "response-filtered" : "response-not-completed");
    }
    std::vector<std::string> texts;
    if (const nlohmann::json* output = ReplyJson::array(&reply, "output"))
        for (const nlohmann::json& item : *output) {
            const std::string* type = ReplyJson::text(&item, "type");
            const nlohmann::json* content = ReplyJson::array(&item, "content");
            if (!type || *type != "message" || !content)
                continue;
            for (const nlohmann::json& part : *content) {
                const std::string* partType = ReplyJson::text(&part, "type");
                const std::string* text = ReplyJson::text(&part, "text");
                if (partType && *partType == "output_text" && text)
                    texts.push_back(*text);
            }
        }
    std::string answer = Text::joined(texts, "\n");
    if (answer.empty())
        throw rejected("empty-answer");
    return answer;
}

std::set<std::string> sourceURLs(const nlohmann::json& reply)
{
    std::set<std::string> urls;
    const auto addText = [&urls](const nlohmann::json* holder) {
        if (const std::string* url = ReplyJson::text(holder, "url"))
            urls.insert(*url);
    };
    const nlohmann::json* output = ReplyJson::array(&reply, "output");
    if (!output)
        return urls;
    for (const nlohmann::json& item : *output) {
        const std::string* type = ReplyJson::text(&item, "type");
        const nlohmann::json* action = ReplyJson::object(&item, "action");
        if (type && *type == "web_search_call" && action) {
            if (const nlohmann::json* sources = ReplyJson::array(action, "sources"))
                for (const nlohmann::json& source : *sources)
                    addText(&source);
            if (const std::string* actionType = ReplyJson::text(action, "type");
                actionType && *actionType == "open_page")
                addText(action);
        }
        if (const nlohmann::json* content = ReplyJson::array(&item, "content"))
            for (const nlohmann::json& part : *content)
                if (const nlohmann::json* annotations = ReplyJson::array(&part, "annotations"))
                    for (const nlohmann::json& annotation : *annotations)
                        if (const std::string* kind = ReplyJson::text(&annotation, "type");
                            kind && *kind == "url_citation")
                            addText(&annotation);
    }
    return urls;
}

AnalysisError responseError(int status, std::string_view data)
{
    const nlohmann::json body = ReplyJson::parse(data);
    const std::string* found = ReplyJson::text(ReplyJson::object(&body, "error"), "code");
    const std::string code = found ? *found : std::string();
    const std::string number = Text::decimal(status);
    if (status == 429)
        return AnalysisError(std::string(code == "insufficient_quota" || code == "billing_hard_limit_reached"
                    || code == "project_spend_limit_exceeded"
                ? spendingLimitMessage
                : requestLimitMessage));
    if (status == 401)
        return AnalysisError(std::string(keyMessage));
    if (status >= 500 && status <= 599)
        return AnalysisError("OpenAI could not complete the setup check (API " + number
            + "). Your recording is safe. No automatic retry was made; you do not need to analyse the recording "
              "again.");
    if (status == 403 || status == 404)
        return AnalysisError("OpenAI could not access the selected model or tool (API " + number
            + "). Check your API project's model access in Settings.");
    return AnalysisError("OpenAI rejected the setup request (API " + number
        + "). This needs investigation in Tavrin; analysing your recording again will not fix it.");
}

} // namespace SetupResearch

} // namespace skeinwell
