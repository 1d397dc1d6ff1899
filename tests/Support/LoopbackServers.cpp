#include "tests/Support/LoopbackServers.hpp"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace skeinwell::fixtures {

namespace {

struct OpenSslDeleter {
    void operator()(X509* value) const { X509_free(value); }
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
    void operator()(BIO* value) const { BIO_free(value); }
    void operator()(X509_EXTENSION* value) const { X509_EXTENSION_free(value); }
};
template <class T>
using OpenSsl = std::unique_ptr<T, OpenSslDeleter>;

void requireOpenSsl(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("throwaway certificate: ") + what);
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void addCertificateExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    OpenSsl<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    requireOpenSsl(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

OpenSsl<X509> readCertificatePem(const std::string& pem)
{
    OpenSsl<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSsl<X509> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    requireOpenSsl(certificate != nullptr, "reading the certificate");
    return certificate;
}

OpenSsl<EVP_PKEY> readPrivateKeyPem(const std::string& pem)
{
    OpenSsl<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSsl<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    requireOpenSsl(key != nullptr, "reading the key");
    return key;
}

int listenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("loopback socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("loopback listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

ThrowawayCertificate ThrowawayCertificate::make()
{
    OpenSsl<EVP_PKEY> key(EVP_EC_gen("P-256"));
    requireOpenSsl(key != nullptr, "key");
    OpenSsl<X509> certificate(X509_new());
    requireOpenSsl(certificate != nullptr, "certificate");
    X509* cert = certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    addCertificateExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addCertificateExtension(cert, NID_subject_key_identifier, "hash");
    addCertificateExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    requireOpenSsl(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing");

    OpenSsl<BIO> certificateBio(BIO_new(BIO_s_mem()));
    OpenSsl<BIO> keyBio(BIO_new(BIO_s_mem()));
    requireOpenSsl(PEM_write_bio_X509(certificateBio.get(), cert) == 1
            && PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing PEM");
    return {bioText(certificateBio.get()), bioText(keyBio.get())};
}

LoopbackTlsServer::LoopbackTlsServer(Handler handler) : m_certificate(ThrowawayCertificate::make())
{
    const OpenSsl<X509> certificate = readCertificatePem(m_certificate.certificatePem);
    const OpenSsl<EVP_PKEY> key = readPrivateKeyPem(m_certificate.privateKeyPem);
    m_server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!m_server->is_valid())
        throw std::runtime_error("loopback TLS server");
    auto recordAndHandle = [this, handler = std::move(handler)](const httplib::Request& request,
                               httplib::Response& response) {
        {
            const std::lock_guard lock(m_mutex);
            m_paths.push_back(request.path);
        }
        handler(request, response);
    };
    m_server->Get(".*", recordAndHandle);
    m_server->Post(".*", recordAndHandle);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("loopback TLS bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only ends a loop that has started: a server destroyed before
    // its loop ran would otherwise keep its thread waiting for ever.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    m_server->stop();
    m_thread.join();
}

std::string LoopbackTlsServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> LoopbackTlsServer::requestedPaths() const
{
    const std::lock_guard lock(m_mutex);
    return m_paths;
}

RawLoopbackServer::RawLoopbackServer(std::string reply, bool holdOpen, std::chrono::milliseconds silence)
    : m_reply(std::move(reply)), m_holdOpen(holdOpen), m_silence(silence)
{
    m_listener = listenOnLoopback(m_port);
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        close(m_listener);
        throw std::runtime_error("loopback wake pipe");
    }
    m_thread = std::thread([this] { serve(); });
}

RawLoopbackServer::~RawLoopbackServer()
{
    const char byte = 0;
    [[maybe_unused]] const auto written = write(m_wake[1], &byte, 1);
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string RawLoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawLoopbackServer::serve()
{
    std::vector<int> held;
    for (;;) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
            break;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_connections;
        // The request's head, then the fixed reply.
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // The destructor's wake ends the silence early.
        if (m_silence.count() > 0) {
            pollfd wake{m_wake[0], POLLIN, 0};
            if (poll(&wake, 1, static_cast<int>(m_silence.count())) != 0) {
                close(client);
                break;
            }
        }
        std::size_t sent = 0;
        while (sent < m_reply.size()) {
            const ssize_t n = ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        m_replied = true;
        if (m_holdOpen)
            held.push_back(client);
        else
            close(client);
    }
    for (const int client : held)
        close(client);
}

int closedLoopbackPort()
{
    int port = 0;
    close(listenOnLoopback(port));
    return port;
}

} // namespace skeinwell::fixtures
