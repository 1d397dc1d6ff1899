#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"

#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"

namespace skeinwell {

namespace {

bool isServiceModelCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

bool isServiceModel(std::string_view model)
{
    if (model.empty() || model.size() > 100)
        return false;
    for (const char c : model)
        if (!isServiceModelCharacter(c))
            return false;
    return true;
}

// The checks run in a fixed order; the first that fails ends the check.
std::string checkedServiceBaseURL(std::string_view text)
{
    const AnalysisError invalid(AIServiceConfiguration::invalidMessage);
    const std::optional<Url> url = Url::parse(text);
    if (!url || url->scheme != "https" || !url->host || url->host->empty())
        throw invalid;
    if (url->user || url->password || url->query || url->fragment)
        throw invalid;
    if (!url->path.empty() && url->path != "/")
        throw invalid;
    if (Text::lowercased(*url->host).ends_with(KnownHosts::openAI))
        throw invalid;
    std::string rebuilt = "https://" + *url->host;
    if (url->port)
        rebuilt += ":" + *url->port;
    rebuilt += url->path;
    if (!Url::parse(rebuilt))
        throw invalid;
    return rebuilt;
}

} // namespace

AIServiceConfiguration::AIServiceConfiguration(std::string_view url, std::string model, std::string tokenPrefix)
    : m_baseURL(checkedServiceBaseURL(url)), m_model(std::move(model)), m_tokenPrefix(std::move(tokenPrefix))
{
    if (!isServiceModel(m_model))
        throw AnalysisError(invalidMessage);
    // A prefix the build got wrong would refuse every token the service
    // issues; it is a fault of the configuration.
    if (m_tokenPrefix.size() != 4 || m_tokenPrefix.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw AnalysisError(invalidMessage);
}

std::string AIServiceConfiguration::credentialAccount() const
{
    std::string_view text = m_baseURL;
    while (text.starts_with('/'))
        text.remove_prefix(1);
    while (text.ends_with('/'))
        text.remove_suffix(1);
    return "tavrin-access." + sha256Hex(text);
}

std::string AIServiceConfiguration::endpoint(std::string_view path) const
{
    return m_baseURL.ends_with('/') ? m_baseURL + std::string(path) : m_baseURL + "/" + std::string(path);
}

AIServiceConnection AIServiceConfiguration::connection(std::string token) const
{
    return AIServiceConnection(*this, std::move(token));
}

} // namespace skeinwell
