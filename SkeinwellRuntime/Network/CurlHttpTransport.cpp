#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"

#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"

namespace skeinwell {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The one place where libcurl's results become the kinds the rules branch on.
NetworkError::Kind curlErrorKind(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return NetworkError::Kind::cannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetworkError::Kind::dnsFailed;
    case CURLE_COULDNT_CONNECT:
        return osErrno == ENETUNREACH || osErrno == ENETDOWN ? NetworkError::Kind::notConnected
                                                             : NetworkError::Kind::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return NetworkError::Kind::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return NetworkError::Kind::tls;
    default:
        return NetworkError::Kind::other;
    }
}

// Our own sentence, naming the server; libcurl's text never leaves this file.
NetworkError curlNetworkError(NetworkError::Kind kind, int code, const std::string& host)
{
    return NetworkError(kind, code, NetworkError::describe(kind, host), host);
}

std::string hostOfAddress(std::string_view url)
{
    const std::optional<Url> parsed = Url::parse(url);
    return parsed && parsed->host ? *parsed->host : std::string();
}

// A header line is built from these bytes; any of them would end the line
// early and let the rest be read as another header.
bool holdsLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isHeaderNameByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != ':';
}

bool isAcceptableHeaderName(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char c : name)
        if (!isHeaderNameByte(c))
            return false;
    return true;
}

bool isAcceptableMethod(std::string_view method)
{
    if (method.empty())
        return false;
    for (const char c : method)
        if (c < 'A' || c > 'Z')
            return false;
    return true;
}

std::string asciiLowercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool hasHeaderNamed(const HttpHeaders& headers, std::string_view lowerName)
{
    for (const auto& [name, value] : headers)
        if (asciiLowercased(name) == lowerName)
            return true;
    return false;
}

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

bool isLoopbackHttpUrl(const std::string& url)
{
    std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool loopback = false;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string_view h(host);
        loopback = std::string_view(scheme) == "http" && (h == "127.0.0.1" || h == "[::1]" || h == "localhost");
    }
    curl_free(scheme);
    curl_free(host);
    return loopback;
}

// What the callbacks fill in while one exchange runs.
struct CurlExchange {
    std::stop_token stop;
    std::size_t maximumBytes = 0;
    HttpResponse response;
    bool tooLarge = false;
};

std::size_t receiveCurlBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<CurlExchange*>(context);
    const std::size_t bytes = size * count;
    if (exchange.stop.stop_requested())
        return CURL_WRITEFUNC_ERROR;
    if (bytes > exchange.maximumBytes - exchange.response.body.size()) {
        exchange.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    exchange.response.body.append(data, bytes);
    return bytes;
}

std::size_t receiveCurlHeader(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<CurlExchange*>(context);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // A status line starts a new reply (after an interim 1xx): only the
    // final reply's headers count.
    if (line.starts_with("HTTP/")) {
        exchange.response.headers.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return bytes;
    const std::string name = asciiLowercased(Text::trimmed(Text::repairUtf8(line.substr(0, colon))));
    const std::string value = Text::trimmed(Text::repairUtf8(line.substr(colon + 1)));
    auto [slot, inserted] = exchange.response.headers.try_emplace(name, value);
    if (!inserted)
        slot->second += ", " + value;
    return bytes;
}

int checkCurlStop(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlExchange*>(context)->stop.stop_requested() ? 1 : 0;
}

long curlMilliseconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return 1;
    if (seconds > 1e8)
        return 0; // no limit
    return std::max(1L, std::lround(seconds * 1000));
}

long curlWholeSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 1)
        return 1;
    if (seconds > 1e8)
        return 0; // no limit
    return std::lround(std::ceil(seconds));
}

CurlList curlRequestHeaders(const HttpRequest& request)
{
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    };
    for (const auto& [name, value] : request.headers)
        append(value.empty() ? name + ";" : name + ": " + value); // "Name;" sends an empty value
    // libcurl's own defaults, so the request carries exactly the caller's
    // headers.
    if (!hasHeaderNamed(request.headers, "accept"))
        append("Accept:");
    if (!hasHeaderNamed(request.headers, "expect"))
        append("Expect:");
    if (!hasHeaderNamed(request.headers, "content-type"))
        append("Content-Type:");
    return CurlList(list);
}

} // namespace

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

CurlHttpTransport::CurlHttpTransport(Options options) : m_options(std::move(options)) { initialiseCurlOnce(); }

HttpResponse CurlHttpTransport::send(const HttpRequest& request, std::stop_token stop)
{
    const std::string host = hostOfAddress(request.url);
    // Refused before anything is sent: no outside text may add a header line.
    if (!isAcceptableMethod(request.method) || holdsLineBreakOrNul(request.url))
        throw curlNetworkError(NetworkError::Kind::other, CURLE_OK, host);
    for (const auto& [name, value] : request.headers)
        if (!isAcceptableHeaderName(name) || holdsLineBreakOrNul(value))
            throw curlNetworkError(NetworkError::Kind::other, CURLE_OK, host);
    if (stop.stop_requested())
        throw CancellationError();

    const bool plainLoopback = m_options.allowLoopbackHttp && isLoopbackHttpUrl(request.url);
    CurlHandle handle(curl_easy_init());
    if (!handle)
        throw curlNetworkError(NetworkError::Kind::other, CURLE_FAILED_INIT, host);
    CURL* curl = handle.get();
    const CurlList headers = curlRequestHeaders(request);
    CurlExchange exchange{stop, request.maximumResponseBytes, {}, false};

    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plainLoopback ? "http" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob trusted{};
    if (m_options.trustedCertificatePem) {
        trusted.data = const_cast<char*>(m_options.trustedCertificatePem->data());
        trusted.len = m_options.trustedCertificatePem->size();
        trusted.flags = CURL_BLOB_COPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
    }
    // Each exchange stands alone: no connection, session ticket or cookie
    // outlives it.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);

    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, curlMilliseconds(request.timeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, curlWholeSeconds(request.idleTimeout.value_or(request.timeout)));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumResponseBytes));

    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveCurlBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveCurlHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCurlStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        if (stop.stop_requested())
            throw CancellationError();
        if (exchange.tooLarge)
            throw curlNetworkError(NetworkError::Kind::other, result, host);
        long osErrno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        throw curlNetworkError(curlErrorKind(result, osErrno), result, host);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0)
        throw curlNetworkError(NetworkError::Kind::other, result, host);
    exchange.response.statusCode = static_cast<int>(status);
    return std::move(exchange.response);
}

} // namespace skeinwell
