#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell {

// Where requests to the AI service go. The platform's HTTPS client is the
// normal way: this code reads its replies and failures itself. A transport
// injected in its place (tests, a runtime without network) is trusted as it
// is: its replies are taken whole and the sign-in client passes its failures
// on unchanged.
struct ServiceNetwork {
    std::shared_ptr<HttpTransport> transport;
    bool injected = false;

    static ServiceNetwork platform(std::shared_ptr<HttpTransport> transport) { return {std::move(transport), false}; }
    static ServiceNetwork injecting(std::shared_ptr<HttpTransport> transport) { return {std::move(transport), true}; }
};

// A configuration with a session token of the right form: it turns a direct
// model request into the matching request to the service and sends it.
class AIServiceConnection {
public:
    static constexpr const char* signInMessage = "Sign in to Tavrin to use AI suggestions.";
    static constexpr const char* updateMessage = "Tavrin’s AI connection needs an update. Please contact support.";
    // The service could not be reached at all.
    static constexpr const char* connectionUnavailableMessage
        = "Tavrin couldn’t connect. Your work is saved; suggestions will try again shortly.";
    // Characters of a session token after its prefix, and of a sign-in
    // challenge.
    static constexpr std::size_t tokenLength = 43;

    // Throws AnalysisError(signInMessage) unless the token is the
    // configuration's prefix followed by exactly 43 token characters.
    AIServiceConnection(AIServiceConfiguration configuration, std::string token);

    const AIServiceConfiguration& configuration() const { return m_configuration; }
    const std::string& token() const { return m_token; }

    // Exactly `length` characters, each of A–Z, a–z, 0–9, "_" and "-".
    static bool isTokenText(std::string_view text, std::size_t length);
    static bool isSessionToken(std::string_view token, std::string_view prefix);

    // The service request for one direct model request: the same body to the
    // service's relay, with the service's headers only (the incoming key
    // never leaves). Throws AnalysisError(updateMessage) for a request that
    // is not a POST with a body to the direct endpoint naming this model, and
    // DecodingError for a body that is not JSON.
    HttpRequest request(const HttpRequest& incoming) const;

    // A transport that relays every direct request through the service and
    // reports every failure as AIServiceFailure (or CancellationError, or an
    // error of request()). Keeps a copy of this connection.
    std::shared_ptr<HttpTransport> transport(ServiceNetwork network) const;

    // The failure for a reply other than 200: the code read from
    // {"error": {"code": …}}, the sentence for it, the Retry-After seconds
    // when readable and 0…120, and the request identifier when valid.
    static AIServiceFailure failure(std::string_view data, int status, const std::optional<std::string>& retry,
        const std::optional<std::string>& requestID);

private:
    AIServiceConfiguration m_configuration;
    std::string m_token;
};

} // namespace skeinwell
