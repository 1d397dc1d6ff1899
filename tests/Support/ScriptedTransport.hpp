#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell::fixtures {

// A transport that answers through a function the test gives and keeps every
// request it was handed, so a test can show what was sent, or that nothing
// was.
class ScriptedTransport final : public HttpTransport {
public:
    using Answer = std::function<HttpResponse(const HttpRequest&, std::stop_token)>;

    explicit ScriptedTransport(Answer answer) : m_answer(std::move(answer)) {}

    // Always the same reply.
    static std::shared_ptr<ScriptedTransport> replying(int status, std::string body, HttpHeaders headers = {})
    {
        return std::make_shared<ScriptedTransport>(
            [reply = HttpResponse{std::move(body), status, std::move(headers)}](const HttpRequest&, std::stop_token) {
                return reply;
            });
    }
    // Always the same failure.
    template <class Error>
    static std::shared_ptr<ScriptedTransport> failing(Error error)
    {
        return std::make_shared<ScriptedTransport>(
            [error](const HttpRequest&, std::stop_token) -> HttpResponse { throw error; });
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_sent.push_back(request);
        }
        return m_answer(request, stop);
    }

    std::vector<HttpRequest> sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_sent;
};

} // namespace skeinwell::fixtures
