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

// A character that a host name may hold as it stands (RFC 3986 unreserved
// and sub-delims): an escape of one names the same host as the character.
bool isPlainHostCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The written host with every escape of a plain host character decoded, as
// the service configuration writes its checked address; other escapes stay.
std::string hostWithPlainEscapesDecoded(std::string_view host)
{
    std::string out;
    out.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '%' && i + 2 < host.size()) {
            const int high = hexValue(host[i + 1]);
            const int low = hexValue(host[i + 2]);
            const char decoded = static_cast<char>(high * 16 + low);
            if (high >= 0 && low >= 0 && isPlainHostCharacter(decoded)) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += host[i];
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
        url->written.host = asciiLowercasedOutsideEscapes(hostWithPlainEscapesDecoded(*url->written.host));
    if (url->written.path == "/")
        url->written.path.clear();
    // An empty port is no port (RFC 3986 6.2.3), as the configuration's
    // checked address has it.
    if (url->written.port && (url->written.port->empty() || (url->scheme == "https" && url->written.port == "443")))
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
