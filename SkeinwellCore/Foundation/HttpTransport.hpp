#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace skeinwell {

// Header names as written, with their values; a response's names are in
// lower case, a repeated header's values joined with ", ". Values never hold CR, LF or
// NUL: whoever builds a request refuses such a value before sending.
using HttpHeaders = std::map<std::string, std::string>;

struct HttpRequest {
    // A reply larger than this ends the exchange with NetworkError.
    static constexpr std::size_t defaultMaximumResponseBytes = 64 * 1024 * 1024;

    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // Seconds the whole exchange may take, connection included.
    double timeout = 60;
    // Seconds the exchange may move no bytes at all before it is given up;
    // absent, as long as `timeout`. A model's reply moves no byte until the
    // model is done, so an idle limit of its own would cut the exchange
    // before the time the request allows.
    std::optional<double> idleTimeout = std::nullopt;
    std::size_t maximumResponseBytes = defaultMaximumResponseBytes;
};

struct HttpResponse {
    std::string body;
    int statusCode = 0;
    HttpHeaders headers;
};

// The one way the core reaches the network: one request in, the response
// out, whatever its status (redirects are never followed, so a 3xx comes
// back like any other status). Blocks the calling worker; a stop request
// ends the exchange with CancellationError. A failed exchange throws
// NetworkError. Implementations may be called from several threads at once.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop) = 0;
};

} // namespace skeinwell
