#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "tests/Support/LoopbackServers.hpp"
#include "tests/Support/ResponsesScript.hpp"

namespace skeinwell::fixtures {

// A stand-in for the Responses API over real HTTPS: a loopback TLS server
// with a throwaway certificate playing a Responses script. A reply cut
// short sends its headers and the kept bytes, then closes the connection;
// an answer that throws closes it after the headers; a request with no
// reply queued gets a 404. Held replies are let go when the server ends.
class LoopbackResponsesServer : public ResponsesScript {
public:
    LoopbackResponsesServer();
    ~LoopbackResponsesServer();

    // The application's HTTPS client, trusting this server's certificate,
    // with requests for the Responses endpoint sent here instead; every
    // other address is left as it is.
    std::shared_ptr<HttpTransport> transport() const;
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "") const { return m_server->url(path); }
    std::vector<std::string> requestedPaths() const { return m_server->requestedPaths(); }
    // The application's HTTPS client with requests for the Responses
    // endpoint sent to a loopback port nothing listens on.
    static std::shared_ptr<HttpTransport> unreachableTransport();

private:
    std::stop_source m_stop;
    std::unique_ptr<LoopbackTlsServer> m_server;
};

} // namespace skeinwell::fixtures
