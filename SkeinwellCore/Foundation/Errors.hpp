#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace skeinwell {

// The general error of the system: one complete sentence (or several) written
// for the user. what() is that text unchanged; nothing inspects it to decide
// behaviour.
class AnalysisError : public std::exception {
public:
    explicit AnalysisError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// The AI cannot be used for now, and nothing is wrong with the work that
// asked for it: the desktop keyring that holds the key or the session token
// is locked or cannot be reached, the service session has ended, or the
// credential is gone. Automatic work stops on it and records nothing against
// the review or the guide it was doing, so that work is tried again once the
// AI can be used. The message is for the user.
class AIUnavailableError : public AnalysisError {
public:
    enum class Reason { keyringLocked, keyringUnreachable, signedOut, noCredential };

    AIUnavailableError(Reason reason, std::string message) : AnalysisError(std::move(message)), m_reason(reason) {}
    Reason reason() const noexcept { return m_reason; }
    // Only the keyring opening again ends the wait.
    bool waitsForKeyring() const noexcept
    {
        return m_reason == Reason::keyringLocked || m_reason == Reason::keyringUnreachable;
    }

private:
    Reason m_reason;
};

// Thrown when work was cancelled. It passes through every layer and is never
// turned into a message for the user.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// A failed network exchange, with the kind that retry and message rules
// branch on. The transport maps its own codes to a kind in one place.
class NetworkError : public std::runtime_error {
public:
    enum class Kind { notConnected, cannotFindHost, dnsFailed, cannotConnect, timedOut, tls, other };

    NetworkError(Kind kind, int transportCode, const std::string& detail, std::string host = {})
        : std::runtime_error(detail), m_kind(kind), m_transportCode(transportCode), m_host(std::move(host))
    {
    }
    Kind kind() const noexcept { return m_kind; }
    // The transport's own code (for libcurl, the CURLcode), for diagnostics.
    int transportCode() const noexcept { return m_transportCode; }
    // The server the exchange was with; empty when the address named none.
    const std::string& host() const noexcept { return m_host; }

    // What went wrong with the exchange with `host` ("" when unknown), as
    // one clause without a full stop: "The server api.example.com could
    // not be reached".
    static std::string problem(Kind kind, std::string_view host);
    // What the owner can do about it, a sentence; empty when nothing but
    // waiting helps.
    static std::string_view advice(Kind kind);
    // The message of a failed exchange: the problem, the advice, and that
    // nothing kept on this computer was lost.
    static std::string describe(Kind kind, std::string_view host);

private:
    Kind m_kind;
    int m_transportCode;
    std::string m_host;
};

// A failed file operation, with the path it concerned.
class FileError : public std::system_error {
public:
    FileError(std::error_code code, std::filesystem::path path, const std::string& operation)
        : std::system_error(code, operation + " " + path.string()), m_path(std::move(path)), m_operation(operation)
    {
    }
    // From errno after a failed POSIX call.
    static FileError fromErrno(const std::filesystem::path& path, const std::string& operation);
    const std::filesystem::path& path() const noexcept { return m_path; }
    // The step that failed ("replace", "read"), for callers that answer
    // some steps differently without reading the message.
    const std::string& operation() const noexcept { return m_operation; }

private:
    std::filesystem::path m_path;
    std::string m_operation;
};

// JSON that does not have the shape a record needs: the key path where
// reading stopped ("steps[2].title") and a readable reason.
class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string keyPath, std::string reason)
        : std::runtime_error(keyPath.empty() ? reason : keyPath + ": " + reason),
          m_keyPath(std::move(keyPath)), m_reason(std::move(reason))
    {
    }
    const std::string& keyPath() const noexcept { return m_keyPath; }
    const std::string& reason() const noexcept { return m_reason; }

private:
    std::string m_keyPath;
    std::string m_reason;
};

// Capture refused by the desktop (no readable X11 session, a declined
// permission): the domain and code name the cause for the rules that decide
// what to tell the user.
class CaptureAccessError : public std::runtime_error {
public:
    CaptureAccessError(std::string domain, int code, bool declined, const std::string& detail)
        : std::runtime_error(detail), m_domain(std::move(domain)), m_code(code), m_declined(declined)
    {
    }
    const std::string& domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }
    bool declined() const noexcept { return m_declined; }

private:
    std::string m_domain;
    int m_code;
    bool m_declined;
};

// A copy of the error that `error` holds when it is an E (or derived from
// one), for rules that branch on the kind of an error passed along as "any
// error"; none for every other error and for no error.
template <class E>
std::optional<E> errorAs(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& matched) {
        return matched;
    } catch (...) {
        return std::nullopt;
    }
}

// What a failure passed along as "any error" says: what() of a standard
// exception, else "unknown error".
std::string errorDescription(const std::exception_ptr& failure);

} // namespace skeinwell
