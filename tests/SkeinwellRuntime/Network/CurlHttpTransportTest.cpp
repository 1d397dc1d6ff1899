#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "SkeinwellCore/Foundation/Url.hpp"
#include "tests/Support/LoopbackServers.hpp"

namespace skeinwell {
namespace {

using fixtures::LoopbackTlsServer;
using fixtures::RawLoopbackServer;

// One HTTPS server with a handler per path, and a transport that trusts
// its throwaway certificate.
class CurlHttpTransportTest : public ::testing::Test {
protected:
    CurlHttpTransportTest()
        : server([this](const httplib::Request& request, httplib::Response& response) { answer(request, response); }),
          transport(CurlHttpTransport::Options{server.certificatePem(), true})
    {
    }

    void answer(const httplib::Request& request, httplib::Response& response)
    {
        if (request.path == "/echo") {
            std::string seen = request.method + " " + request.body;
            // The server adds the peer's addresses as headers of its own.
            static const std::set<std::string> notSent = {
                "Host", "Content-Length", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
            for (const auto& [name, value] : request.headers)
                if (!notSent.contains(name))
                    seen += "|" + name + "=" + value;
            response.set_header("X-Tavrin-Cache-Hit", "true");
            response.set_header("Via", "one");
            response.set_header("via", "two");
            response.set_content(seen, "text/plain");
        } else if (request.path == "/found") {
            response.status = 302;
            response.set_header("Location", server.url("/target"));
        } else if (request.path == "/temporary") {
            response.status = 307;
            response.set_header("Location", server.url("/target"));
        } else if (request.path == "/limited") {
            response.status = 429;
            response.set_header("Retry-After", "30");
            response.set_content(R"({"error":{"code":"rate_limit_exceeded"}})", "application/json");
        } else if (request.path == "/busy") {
            response.status = 503;
            response.set_content("busy", "text/plain");
        } else if (request.path == "/unauthorised") {
            response.status = 401;
        } else if (request.path == "/large") {
            response.set_content(std::string(2000, 'x'), "text/plain");
        }
    }

    HttpRequest post(const std::string& url)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = "{}";
        request.timeout = 30;
        request.idleTimeout = 30;
        return request;
    }

    LoopbackTlsServer server;
    CurlHttpTransport transport;
};

TEST_F(CurlHttpTransportTest, SendsExactlyTheCallersHeadersAndReturnsTheReplyWithLowerCasedHeaders)
{
    HttpRequest request = post(server.url("/echo"));
    request.headers["Authorization"] = "Bearer abc";
    request.body = R"({"a":1})";
    const HttpResponse response = transport.send(request, {});
    EXPECT_EQ(response.statusCode, 200);
    // No Accept, Expect or form content type of libcurl's own.
    EXPECT_EQ(response.body, R"(POST {"a":1}|Authorization=Bearer abc|Content-Type=application/json)");
    EXPECT_EQ(response.headers.at("x-tavrin-cache-hit"), "true");
    EXPECT_EQ(response.headers.at("via"), "one, two");
    EXPECT_FALSE(response.headers.contains("X-Tavrin-Cache-Hit"));
}

TEST_F(CurlHttpTransportTest, EveryStatusComesBackAsAReplyAndRedirectsAreNeverFollowed)
{
    struct Case {
        const char* path;
        int status;
        std::optional<std::string> retryAfter;
        std::string body;
    };
    const Case cases[] = {
        {"/found", 302, std::nullopt, ""},
        {"/temporary", 307, std::nullopt, ""},
        {"/limited", 429, "30", R"({"error":{"code":"rate_limit_exceeded"}})"},
        {"/busy", 503, std::nullopt, "busy"},
        {"/unauthorised", 401, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = transport.send(post(server.url(c.path)), {});
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.body, c.body);
        const auto retry = response.headers.find("retry-after");
        EXPECT_EQ(retry == response.headers.end() ? std::nullopt : std::optional(retry->second), c.retryAfter);
    }
    for (const std::string& path : server.requestedPaths())
        EXPECT_NE(path, "/target");
}

std::optional<NetworkError::Kind> failureKind(CurlHttpTransport& transport, const HttpRequest& request)
{
    try {
        transport.send(request, {});
    } catch (const NetworkError& error) {
        // Our own sentence, naming the server the request was for.
        const std::optional<Url> address = Url::parse(request.url);
        EXPECT_EQ(error.host(), address && address->host ? *address->host : std::string());
        EXPECT_FALSE(error.host().empty());
        EXPECT_EQ(error.what(), NetworkError::describe(error.kind(), error.host()));
        return error.kind();
    }
    return std::nullopt;
}

TEST_F(CurlHttpTransportTest, BrokenRepliesAndUnreachableServersAreNetworkErrorsOfTheirKind)
{
    using Kind = NetworkError::Kind;
    struct RawCase {
        const char* name;
        std::string reply;
        bool holdOpen;
        double timeout;
        Kind kind;
    };
    const RawCase raw[] = {
        {"body short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", false, 30, Kind::other},
        {"no status line", "hello there\r\n\r\n", false, 30, Kind::other},
        {"chunked body over the bound",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, 'x') + "\r\n0\r\n\r\n",
            false, 30, Kind::other},
        {"silence past the time-out", "", true, 1, Kind::timedOut},
    };
    for (const RawCase& c : raw) {
        SCOPED_TRACE(c.name);
        RawLoopbackServer rawServer(c.reply, c.holdOpen);
        HttpRequest request = post(rawServer.url("/"));
        request.timeout = c.timeout;
        request.maximumResponseBytes = 1000;
        EXPECT_EQ(failureKind(transport, request), c.kind);
    }

    HttpRequest large = post(server.url("/large"));
    large.maximumResponseBytes = 1000;
    EXPECT_EQ(failureKind(transport, large), Kind::other);
    large.maximumResponseBytes = 2000;
    EXPECT_EQ(transport.send(large, {}).body.size(), 2000u);

    EXPECT_EQ(failureKind(transport, post("https://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort()))),
        Kind::cannotConnect);
    EXPECT_EQ(failureKind(transport, post("https://tavrin-test.invalid/")), Kind::cannotFindHost);
    CurlHttpTransport untrusting;
    EXPECT_EQ(failureKind(untrusting, post(server.url("/echo"))), Kind::tls);
}

// A request with no idle limit of its own waits in silence for as long as
// its whole time-out (a model may think for most of it before its first
// byte), and silence past the total still ends it as timed out. libcurl
// judges the speed over the last five seconds, so a silence counts as such
// only about five seconds after the request went out: under an idle limit
// of two thirds of the total, as before, the first exchange would end near
// 20 + 5 s, before its reply at 26.5 s, which leaves 3.5 s before the
// total. Both run side by side, each on a transport and a server of its own.
TEST_F(CurlHttpTransportTest, SilenceIsWaitedForUntilTheWholeTimeOutAndEndsThere)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        double timeout;
        std::string reply;
        std::chrono::milliseconds silence;
        std::optional<NetworkError::Kind> failure;
        double atLeast;
        double below;
    };
    const Case cases[] = {
        {"a reply after 26.5 s of a 30 s time-out", 30, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nready", 26500ms,
            std::nullopt, 26.5, 30},
        {"silence past a 4 s time-out", 4, "", 0ms, NetworkError::Kind::timedOut, 3.5, 14},
    };
    struct Outcome {
        std::optional<NetworkError::Kind> failure;
        std::string body;
        double seconds = 0;
    };
    std::vector<Outcome> outcomes(std::size(cases));
    {
        std::vector<std::jthread> exchanges;
        for (std::size_t index = 0; index < std::size(cases); ++index)
            exchanges.emplace_back([this, &c = cases[index], &outcome = outcomes[index]] {
                RawLoopbackServer silent(c.reply, c.reply.empty(), c.silence);
                CurlHttpTransport own(CurlHttpTransport::Options{server.certificatePem(), true});
                HttpRequest request = post(silent.url("/"));
                request.timeout = c.timeout;
                request.idleTimeout = std::nullopt;
                const auto start = std::chrono::steady_clock::now();
                try {
                    outcome.body = own.send(request, {}).body;
                } catch (const NetworkError& error) {
                    outcome.failure = error.kind();
                }
                outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomes[index].failure, c.failure) << "after " << outcomes[index].seconds << " s";
        EXPECT_EQ(outcomes[index].body, c.failure ? "" : "ready");
        EXPECT_GE(outcomes[index].seconds, c.atLeast);
        EXPECT_LT(outcomes[index].seconds, c.below);
    }
}

TEST_F(CurlHttpTransportTest, RefusedRequestsNeverReachTheServer)
{
    RawLoopbackServer rawServer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false);
    CurlHttpTransport strict(CurlHttpTransport::Options{server.certificatePem(), false});
    EXPECT_EQ(failureKind(strict, post(rawServer.url("/"))), NetworkError::Kind::other);
    EXPECT_EQ(failureKind(transport, post("http://example.invalid/")), NetworkError::Kind::other);
    EXPECT_EQ(rawServer.connectionCount(), 0);
    // The test-only setting does open plain http to loopback.
    EXPECT_EQ(transport.send(post(rawServer.url("/")), {}).statusCode, 200);

    const std::string smuggled[] = {"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3), "a\rb"};
    for (const std::string& value : smuggled) {
        HttpRequest request = post(server.url("/echo"));
        request.headers["Authorization"] = value;
        EXPECT_EQ(failureKind(transport, request), NetworkError::Kind::other);
        request.headers = {{value, "x"}};
        EXPECT_EQ(failureKind(transport, request), NetworkError::Kind::other);
    }
    EXPECT_TRUE(server.requestedPaths().empty());
}

TEST_F(CurlHttpTransportTest, AStopRequestEndsTheExchangeWithCancellation)
{
    RawLoopbackServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial", true);
    std::stop_source stop;
    std::thread stopper([&] {
        while (!stalled.hasReplied())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    HttpRequest request = post(stalled.url("/"));
    request.timeout = 120;
    request.idleTimeout = 120;
    EXPECT_THROW(transport.send(request, stop.get_token()), CancellationError);
    stopper.join();

    RawLoopbackServer untouched("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false);
    EXPECT_THROW(transport.send(post(untouched.url("/")), stop.get_token()), CancellationError);
    EXPECT_EQ(untouched.connectionCount(), 0);
}

} // namespace
} // namespace skeinwell
