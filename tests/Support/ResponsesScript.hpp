#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell::fixtures {

// What a stand-in for the Responses API answers: each request is answered
// by the replies queued for its body's "text"."format"."name" (the
// request's response name), in turn, the last one repeating. Every request
// is kept so a test can show what was sent, or that nothing was. The fake
// transport and the loopback server both play a script, so a test written
// against one reads the same against the other.
class ResponsesScript {
public:
    using Answer = std::function<HttpResponse(const HttpRequest&, std::stop_token)>;

    // One queued reply: `answer` makes it (or throws, as a failed exchange
    // would). With `keptBodyBytes` the body stops after that many bytes
    // although its length promised all of it.
    struct Step {
        Answer answer;
        std::optional<std::size_t> keptBodyBytes;
    };

    void answer(const std::string& responseName, Answer answer) { queue(responseName, {std::move(answer), {}}); }
    void reply(const std::string& responseName, int status, std::string body, HttpHeaders headers = {})
    {
        answer(responseName,
            [reply = HttpResponse{std::move(body), status, std::move(headers)}](
                const HttpRequest&, std::stop_token) { return reply; });
    }
    template <class Error>
    void fail(const std::string& responseName, Error error)
    {
        answer(responseName, [error](const HttpRequest&, std::stop_token) -> HttpResponse { throw error; });
    }
    // A reply whose connection closes after `keptBytes` of its body.
    void cutShort(const std::string& responseName, int status, std::string body, std::size_t keptBytes)
    {
        queue(responseName,
            {[reply = HttpResponse{std::move(body), status, {}}](const HttpRequest&, std::stop_token) { return reply; },
                keptBytes});
    }
    // A reply held back until `release()`; a stop ends the wait with
    // CancellationError, as a transport gives up on a silent server.
    void hold(const std::string& responseName, int status, std::string body)
    {
        answer(responseName,
            [this, reply = HttpResponse{std::move(body), status, {}}](const HttpRequest&, std::stop_token stop) {
                std::unique_lock lock(m_holdMutex);
                ++m_holding;
                m_holdChanged.notify_all();
                const bool released = m_holdChanged.wait(lock, stop, [this] { return m_released; });
                --m_holding;
                if (!released)
                    throw CancellationError();
                return reply;
            });
    }
    // Lets every held reply go, and every later one at once.
    void release()
    {
        const std::lock_guard lock(m_holdMutex);
        m_released = true;
        m_holdChanged.notify_all();
    }
    // Waits until some request is being held; false after 30 seconds.
    bool awaitHeld()
    {
        std::unique_lock lock(m_holdMutex);
        return m_holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return m_holding > 0; });
    }

    // The step that answers `request`, which is recorded. Throws
    // std::logic_error when nothing is queued for its response name.
    Step next(const HttpRequest& request)
    {
        const std::lock_guard lock(m_mutex);
        m_received.push_back(request);
        const std::optional<std::string> name = responseName(request.body);
        const auto queued = name ? m_steps.find(*name) : m_steps.end();
        if (queued == m_steps.end() || queued->second.empty())
            throw std::logic_error("no reply queued for this request");
        Step step = queued->second.front();
        if (queued->second.size() > 1)
            queued->second.pop_front();
        return step;
    }

    std::vector<HttpRequest> received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

    // The response name of a request body, when it has one.
    static std::optional<std::string> responseName(std::string_view body)
    {
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        const nlohmann::json::json_pointer path("/text/format/name");
        if (!parsed.is_object() || !parsed.contains(path) || !parsed[path].is_string())
            return std::nullopt;
        return parsed[path].get<std::string>();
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
    // A Responses reply stopped before the answer was complete.
    static std::string incompleteReply(std::string_view reason, std::string_view partialAnswer)
    {
        return nlohmann::json{
            {"status", "incomplete"},
            {"incomplete_details", {{"reason", reason}}},
            {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", partialAnswer}}}}}}},
        }
            .dump();
    }
    // A completed Responses reply in which the model declined to answer.
    static std::string refusalReply()
    {
        return nlohmann::json{
            {"status", "completed"},
            {"output", {{{"type", "message"}, {"content", {{{"type", "refusal"}, {"refusal", "I can't help."}}}}}}},
        }
            .dump();
    }

    // A body whose response name is `responseName`, as the request builder
    // writes it; `input` tells requests of one name apart.
    static std::string requestBody(std::string_view responseName, std::string_view input = "")
    {
        return nlohmann::json{{"input", input}, {"text", {{"format", {{"name", responseName}}}}}}.dump();
    }

private:
    void queue(const std::string& responseName, Step step)
    {
        const std::lock_guard lock(m_mutex);
        m_steps[responseName].push_back(std::move(step));
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<Step>> m_steps;
    std::vector<HttpRequest> m_received;

    std::mutex m_holdMutex;
    std::condition_variable_any m_holdChanged;
    int m_holding = 0;
    bool m_released = false;
};

} // namespace skeinwell::fixtures
