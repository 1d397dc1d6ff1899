#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace skeinwell {

// The one error of the relaying AI service: a known service code, the HTTP
// status of its reply (0 when none arrived), the wait it asked for, the
// identifier of the relayed request and the complete sentence shown to the
// user. what() is that sentence.
class AIServiceFailure : public std::exception {
public:
    AIServiceFailure(std::string code, int status, std::optional<double> retryAfter,
        std::optional<std::string> requestID, std::string message)
        : m_code(std::move(code)), m_status(status), m_retryAfter(retryAfter), m_requestID(std::move(requestID)),
          m_message(std::move(message))
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }

    const std::string& code() const noexcept { return m_code; }
    int status() const noexcept { return m_status; }
    // Seconds, 0 to 120, from the reply's Retry-After header.
    const std::optional<double>& retryAfter() const noexcept { return m_retryAfter; }
    const std::optional<std::string>& requestID() const noexcept { return m_requestID; }
    const std::string& message() const noexcept { return m_message; }

    // Only a busy or rate-limited service, a request still in progress and a
    // lost connection, each with its own status, may be sent again.
    bool isSafeToRetry() const;

    // The 18 codes the service is known to send; any other code is read as
    // "service_unavailable".
    static const std::set<std::string, std::less<>>& knownCodes();
    // Exactly 64 lowercase hexadecimal digits.
    static bool validRequestID(std::string_view text);

private:
    std::string m_code;
    int m_status;
    std::optional<double> m_retryAfter;
    std::optional<std::string> m_requestID;
    std::string m_message;
};

} // namespace skeinwell
