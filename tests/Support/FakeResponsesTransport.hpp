#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell::fixtures {

// A stand-in for the Responses API: each request is answered by the answers
// queued for its body's "text"."format"."name" (the response name of the
// request), in turn, the last one repeating. Every request is kept so a
// test can show what was sent, or that nothing was. A request with no
// answer queued fails the test's exchange with std::logic_error.
class FakeResponsesTransport final : public HttpTransport {
public:
    using Answer = std::function<HttpResponse(const HttpRequest&, std::stop_token)>;

    void answer(const std::string& responseName, Answer answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[responseName].push_back(std::move(answer));
    }
    void reply(const std::string& responseName, int status, std::string body, HttpHeaders headers = {})
    {
        answer(responseName, [reply = HttpResponse{std::move(body), status, std::move(headers)}](
                                 const HttpRequest&, std::stop_token) { return reply; });
    }
    template <class Error>
    void fail(const std::string& responseName, Error error)
    {
        answer(responseName, [error](const HttpRequest&, std::stop_token) -> HttpResponse { throw error; });
    }

    // A completed Responses reply whose one output text is `answerJson`.
    static std::string completedReply(std::string_view answerJson, std::string_view model = "gpt-6.1-sol",
        std::string_view id = "resp_fake1", int inputTokens = 100, int outputTokens = 20)
    {
        return nlohmann::json{
            {"id", id},
            {"model", model},
            {"status", "completed"},
            {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", answerJson}}}}}}},
            {"usage", {{"input_tokens", inputTokens}, {"output_tokens", outputTokens}}},
        }
            .dump();
    }

    // A body whose response name is `responseName`, as the request builder
    // writes it; `input` tells requests of one name apart.
    static std::string requestBody(std::string_view responseName, std::string_view input = "")
    {
        return nlohmann::json{{"input", input}, {"text", {{"format", {{"name", responseName}}}}}}.dump();
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        Answer next;
        {
            const std::lock_guard lock(m_mutex);
            m_sent.push_back(request);
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            const nlohmann::json* name = nullptr;
            if (body.is_object() && body.contains("text") && body["text"].is_object()
                && body["text"].contains("format") && body["text"]["format"].is_object()
                && body["text"]["format"].contains("name"))
                name = &body["text"]["format"]["name"];
            const auto queued = name && name->is_string() ? m_answers.find(name->get<std::string>()) : m_answers.end();
            if (queued == m_answers.end() || queued->second.empty())
                throw std::logic_error("no answer queued for this request");
            next = queued->second.front();
            if (queued->second.size() > 1)
                queued->second.pop_front();
        }
        return next(request, stop);
    }

    std::vector<HttpRequest> sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<Answer>> m_answers;
    std::vector<HttpRequest> m_sent;
};

} // namespace skeinwell::fixtures
