#include "tests/Support/LoopbackResponsesServer.hpp"

#include <algorithm>
#include <exception>

#include <httplib.h>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"

namespace skeinwell::fixtures {

namespace {

// Sends requests for one address to another, through the given client.
class RetargetedTransport final : public HttpTransport {
public:
    RetargetedTransport(std::shared_ptr<HttpTransport> client, std::string from, std::string to)
        : m_client(std::move(client)), m_from(std::move(from)), m_to(std::move(to))
    {
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        if (request.url != m_from)
            return m_client->send(request, stop);
        HttpRequest retargeted = request;
        retargeted.url = m_to;
        return m_client->send(retargeted, stop);
    }

private:
    std::shared_ptr<HttpTransport> m_client;
    std::string m_from;
    std::string m_to;
};

// Headers, then `kept` bytes of `body` of the `promised` ones, then a
// closed connection.
void replyCutShort(httplib::Response& response, const HttpResponse& reply, std::size_t kept, std::size_t promised)
{
    response.status = reply.statusCode;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    response.set_content_provider(promised, "application/json",
        [body = reply.body, kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= kept)
                return false;
            sink.write(body.data() + offset, std::min(length, kept - offset));
            return true;
        });
}

} // namespace

LoopbackResponsesServer::LoopbackResponsesServer()
{
    m_server = std::make_unique<LoopbackTlsServer>([this](const httplib::Request& in, httplib::Response& out) {
        HttpRequest request{.method = in.method, .url = url(in.path), .headers = {}, .body = in.body};
        for (const auto& [name, value] : in.headers)
            request.headers.emplace(name, value);
        Step step;
        try {
            step = next(request);
        } catch (const std::logic_error&) {
            out.status = 404;
            out.set_content("no reply queued for this request", "text/plain");
            return;
        }
        HttpResponse reply;
        try {
            reply = step.answer(request, m_stop.get_token());
        } catch (...) {
            replyCutShort(out, HttpResponse{"", 200, {}}, 0, 1);
            return;
        }
        if (step.keptBodyBytes && *step.keptBodyBytes < reply.body.size())
            return replyCutShort(out, reply, *step.keptBodyBytes, reply.body.size());
        out.status = reply.statusCode;
        for (const auto& [name, value] : reply.headers)
            out.set_header(name, value);
        out.set_content(reply.body, "application/json");
    });
}

LoopbackResponsesServer::~LoopbackResponsesServer()
{
    // Held replies wait on the server's own threads, which stopping joins.
    m_stop.request_stop();
    m_server.reset();
}

std::shared_ptr<HttpTransport> LoopbackResponsesServer::transport() const
{
    auto client = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{m_server->certificatePem(), false});
    return std::make_shared<RetargetedTransport>(
        std::move(client), std::string(AnalysisAPI::responsesEndpoint), url("/v1/responses"));
}

std::shared_ptr<HttpTransport> LoopbackResponsesServer::unreachableTransport()
{
    return std::make_shared<RetargetedTransport>(std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{}),
        std::string(AnalysisAPI::responsesEndpoint),
        "https://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/v1/responses");
}

} // namespace skeinwell::fixtures
