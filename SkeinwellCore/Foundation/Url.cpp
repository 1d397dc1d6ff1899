#include "SkeinwellCore/Foundation/Url.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// True when every character is allowed by `allowed` or is part of a
// complete "%HH" escape.
template <class Allowed>
bool isWellFormed(std::string_view text, Allowed allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryChar(char c) { return isPathChar(c) || c == '?'; }
bool isUserInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isRegNameChar(char c) { return isUnreserved(c) || isSubDelim(c); }
bool isIPLiteralChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }

// The scheme's length when `text` starts with one followed by ":", else 0.
std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAlpha(text[0]))
        return 0;
    std::size_t i = 1;
    while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    return i < text.size() && text[i] == ':' ? i : 0;
}

bool parseHostAndPort(std::string_view hostPort, Url& url)
{
    std::string_view host = hostPort;
    std::optional<std::string_view> port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        host = hostPort.substr(1, close - 1);
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            port = after.substr(1);
        }
        url.written.host = std::string(hostPort.substr(0, close + 1));
        if (host.find('%') != std::string_view::npos || !isWellFormed(host, isIPLiteralChar))
            return false;
    } else {
        const std::size_t colon = hostPort.find(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
        }
        url.written.host = std::string(host);
        if (!isWellFormed(host, isRegNameChar))
            return false;
    }
    if (port) {
        for (char c : *port)
            if (!isDigit(c))
                return false;
        url.written.port = std::string(*port);
        if (!port->empty())
            url.port = std::string(*port);
    }
    if (!host.empty())
        url.host = percentDecoded(host);
    return true;
}

bool parseAuthority(std::string_view authority, Url& url)
{
    std::string_view hostPort = authority;
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isWellFormed(userInfo, isUserInfoChar))
            return false;
        const std::size_t colon = userInfo.find(':');
        url.written.userInfo = std::string(userInfo);
        url.user = percentDecoded(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            url.password = percentDecoded(userInfo.substr(colon + 1));
        hostPort = authority.substr(at + 1);
    }
    return parseHostAndPort(hostPort, url);
}

} // namespace

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return Text::repairUtf8(out);
}

std::optional<Url> Url::parse(std::string_view text)
{
    Url url;
    const std::size_t scheme = schemeLength(text);
    if (scheme > 0) {
        url.scheme = std::string(text.substr(0, scheme));
        text.remove_prefix(scheme + 1);
    }
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = text.substr(hash + 1);
        if (!isWellFormed(fragment, isQueryChar))
            return std::nullopt;
        url.fragment = std::string(fragment);
        text = text.substr(0, hash);
    }
    if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
        const std::string_view query = text.substr(question + 1);
        if (!isWellFormed(query, isQueryChar))
            return std::nullopt;
        url.query = std::string(query);
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t slash = text.find('/');
        if (!parseAuthority(text.substr(0, slash), url))
            return std::nullopt;
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    if (!isWellFormed(text, isPathChar))
        return std::nullopt;
    url.written.path = std::string(text);
    url.path = percentDecoded(text);
    return url;
}

std::optional<std::string> Url::formatted() const
{
    const std::string_view path = written.path;
    if (written.host) {
        if (!path.empty() && path.front() != '/')
            return std::nullopt;
    } else if (path.starts_with("//")) {
        return std::nullopt;
    } else if (scheme.empty() && path.substr(0, path.find('/')).find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string text;
    if (!scheme.empty())
        text += scheme + ':';
    if (written.host) {
        text += "//";
        if (written.userInfo)
            text += *written.userInfo + '@';
        text += *written.host;
        if (written.port)
            text += ':' + *written.port;
    }
    text += path;
    if (query)
        text += '?' + *query;
    if (fragment)
        text += '#' + *fragment;
    return text;
}

} // namespace skeinwell
