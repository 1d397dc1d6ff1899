#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

// ASCII letters only, and never the hex digits of a "%HH" escape, so the
// bytes the text stands for stay exactly as written.
std::string asciiLowercasedOutsideEscapes(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '%')
            i += 2;
        else if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

} // namespace

std::string LocalStore::normalizedServiceURL(std::string_view serviceURL)
{
    std::optional<Url> url = Url::parse(Text::trimmed(serviceURL));
    if (!url)
        return std::string(serviceURL);
    url->scheme = asciiLowercasedOutsideEscapes(url->scheme);
    if (url->written.host)
        url->written.host = asciiLowercasedOutsideEscapes(*url->written.host);
    if (url->written.path == "/")
        url->written.path.clear();
    if (url->scheme == "https" && url->written.port == "443")
        url->written.port.reset();
    return url->formatted().value_or(std::string(serviceURL));
}

std::string LocalStore::identity(const std::optional<std::string>& serviceURL, const std::optional<std::string>& email)
{
    if (!serviceURL)
        return std::string(personalIdentity);
    const std::string address = email ? Text::lowercased(Text::trimmed(*email)) : std::string();
    std::string hashed = normalizedServiceURL(*serviceURL);
    if (!address.empty()) {
        hashed += '\n';
        hashed += address;
    }
    return (address.empty() ? "signed-out-" : "account-") + sha256Hex(hashed);
}

} // namespace skeinwell
