#pragma once

#include <string>
#include <string_view>

namespace skeinwell {

class AIServiceConnection;

// The maker's AI service as this build knows it: a checked base URL
// ("https://host[:port]" with an empty path or "/"), the one model every
// relayed request must name, and the four characters that start every
// session token the service issues. Only a valid configuration can exist.
class AIServiceConfiguration {
public:
    static constexpr const char* invalidMessage = "Tavrin’s AI connection needs attention. Please contact support.";

    // Throws AnalysisError(invalidMessage) for a URL, model or token prefix
    // that fails a check. The model is taken as written, never trimmed.
    AIServiceConfiguration(std::string_view url, std::string model, std::string tokenPrefix);

    // The base URL rebuilt from its checked parts.
    const std::string& baseURL() const { return m_baseURL; }
    const std::string& model() const { return m_model; }
    const std::string& tokenPrefix() const { return m_tokenPrefix; }

    // "tavrin-access." and the SHA-256 of the base URL without its leading
    // and trailing "/": the keyring account of the session token and the
    // prefix of the signed-in account's settings keys.
    std::string credentialAccount() const;
    // The base URL with `path` ("v1/responses") appended as one more path
    // component.
    std::string endpoint(std::string_view path) const;

    // Throws AnalysisError for a token of the wrong form.
    AIServiceConnection connection(std::string token) const;

private:
    std::string m_baseURL;
    std::string m_model;
    std::string m_tokenPrefix;
};

} // namespace skeinwell
