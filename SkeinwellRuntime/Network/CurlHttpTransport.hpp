#pragma once

#include <optional>
#include <string>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell {

// The platform's HTTPS client on libcurl. Every call is a fresh exchange: a
// new handle, a new connection and handshake, no cookies, no cache, nothing
// shared with any other call. Redirects are never followed (a 3xx is
// returned like any status), the peer's certificate and name are always
// verified, and no header, body or token is ever written to a log.
class CurlHttpTransport final : public HttpTransport {
public:
    struct Options {
        // A PEM certificate trusted in addition to the system's authorities.
        // Only tests set it, for the throwaway certificate of their loopback
        // server; it is never read from the environment or from settings.
        std::optional<std::string> trustedCertificatePem;
        // Plain http:// to a loopback address, for tests only. Any other host
        // still needs https.
        bool allowLoopbackHttp = false;
    };

    CurlHttpTransport();
    explicit CurlHttpTransport(Options options);

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override;

private:
    Options m_options;
};

} // namespace skeinwell
