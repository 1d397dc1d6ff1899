#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace skeinwell::fixtures {

// A self-signed certificate for 127.0.0.1 and localhost, made fresh for one
// test run; nothing but the test that made it trusts it.
struct ThrowawayCertificate {
    std::string certificatePem;
    std::string privateKeyPem;

    static ThrowawayCertificate make();
};

// An HTTPS server on 127.0.0.1 with a throwaway certificate, answering on
// its own thread through the handler a test gives. It records every request
// path it sees, so a test can show that something was never asked for.
class LoopbackTlsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackTlsServer(Handler handler);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "") const;
    const std::string& certificatePem() const { return m_certificate.certificatePem; }
    std::vector<std::string> requestedPaths() const;

private:
    ThrowawayCertificate m_certificate;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::thread m_thread;
};

// A plain TCP listener on 127.0.0.1 that answers every connection with fixed
// bytes after reading the request's head (and, with `silence`, after
// saying nothing for that long), then either closes or keeps the connection
// open without sending more until the server is destroyed: for replies no
// HTTP server library would write (a short body, no status line, silence).
class RawLoopbackServer {
public:
    RawLoopbackServer(std::string reply, bool holdOpen, std::chrono::milliseconds silence = {});
    ~RawLoopbackServer();
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "") const;
    int connectionCount() const { return m_connections.load(); }
    // True once a reply has been written to some connection.
    bool hasReplied() const { return m_replied.load(); }

private:
    void serve();

    std::string m_reply;
    bool m_holdOpen;
    std::chrono::milliseconds m_silence;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_replied{false};
    std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on.
int closedLoopbackPort();

} // namespace skeinwell::fixtures
