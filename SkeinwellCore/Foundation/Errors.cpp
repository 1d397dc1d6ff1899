#include "SkeinwellCore/Foundation/Errors.hpp"

#include <cerrno>
#include <string>
#include <string_view>

namespace skeinwell {

namespace {

// "The server api.example.com", or "The server" when the address named none.
std::string theServer(std::string_view host)
{
    return host.empty() ? std::string("The server") : "The server " + std::string(host);
}

std::string hostOrServer(std::string_view host) { return host.empty() ? std::string("the server") : std::string(host); }

} // namespace

std::string NetworkError::problem(Kind kind, std::string_view host)
{
    switch (kind) {
    case Kind::notConnected:
        return "This computer is not connected to a network";
    case Kind::cannotFindHost:
        return host.empty() ? std::string("The server's name could not be found") : theServer(host) + " could not be found";
    case Kind::dnsFailed:
        return "The proxy's name could not be found";
    case Kind::cannotConnect:
        return theServer(host) + " could not be reached";
    case Kind::timedOut:
        return theServer(host) + " took too long to answer";
    case Kind::tls:
        return "A secure connection to " + hostOrServer(host) + " could not be made";
    case Kind::other:
        break;
    }
    return "The exchange with " + hostOrServer(host) + " failed";
}

std::string_view NetworkError::advice(Kind kind)
{
    switch (kind) {
    case Kind::notConnected:
    case Kind::cannotFindHost:
    case Kind::cannotConnect:
    case Kind::tls:
        return "Check the network connection.";
    case Kind::dnsFailed:
        return "Check the proxy settings.";
    case Kind::timedOut:
    case Kind::other:
        break;
    }
    return {};
}

std::string NetworkError::describe(Kind kind, std::string_view host)
{
    std::string text = problem(kind, host) + ".";
    if (const std::string_view what = advice(kind); !what.empty())
        text += " " + std::string(what);
    return text + " Your local history is safe; try again later.";
}

FileError FileError::fromErrno(const std::filesystem::path& path, const std::string& operation)
{
    return FileError(std::error_code(errno, std::generic_category()), path, operation);
}

std::string errorDescription(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace skeinwell
