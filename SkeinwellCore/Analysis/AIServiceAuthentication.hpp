#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// The service's answer to a code request: what the code is checked against
// and how long to wait before asking for another.
struct SigninChallenge {
    std::string challenge; // 43 token characters
    std::int64_t resendAfter = 0; // seconds, 1 to 120
};

// The service's answer to a correct code.
struct SigninSession {
    std::string token; // a session token of the configuration's form
    Date expiresAt;    // later than the time of the check, at most 31 days on
};

// The e-mail-code sign-in client of the AI service. It keeps nothing between
// calls; every call blocks its worker, builds its own request and ends with
// CancellationError when `stop` was requested, even after a reply arrived.
// Every failure the user may see is an AnalysisError with its sentence; a
// service the platform client cannot reach gives the connection sentence of
// AIServiceConnection, every other unusable exchange `unusableMessage`.
class AIServiceAuthentication {
public:
    static constexpr const char* emailMessage = "Enter your email address.";
    static constexpr const char* codeMessage = "Enter the six-digit code from your email.";
    static constexpr const char* unusableMessage = "Tavrin couldn’t sign you in. Please try again shortly.";
    // Bytes of a usable reply.
    static constexpr std::size_t maximumReplyBytes = 16'384;
    // Seconds ahead a session may expire.
    static constexpr double longestSession = 2'678'400;

    AIServiceAuthentication(AIServiceConfiguration configuration, ServiceNetwork network);

    const AIServiceConfiguration& configuration() const { return m_configuration; }

    // Asks the service to mail a code to the trimmed, lower-cased address.
    SigninChallenge start(std::string_view email, std::stop_token stop) const;
    // Trades a challenge and the six-digit code for a session; `now` is the
    // time the expiry is checked against.
    SigninSession verify(std::string_view challenge, std::string_view code, Date now, std::stop_token stop) const;
    // Revokes the token at the service.
    void logout(std::string_view token, std::stop_token stop) const;

    // The address as it is checked and sent; none when it is not one.
    static std::optional<std::string> normalisedEmail(std::string_view email);
    // The sentence for a sign-in reply other than 200.
    static std::string failureMessage(std::string_view data, const std::optional<std::string>& retryAfter);

private:
    std::string send(std::string_view operation, const std::map<std::string, std::string>& body,
        const std::optional<std::string>& token, std::stop_token stop) const;

    AIServiceConfiguration m_configuration;
    ServiceNetwork m_network;
};

} // namespace skeinwell
