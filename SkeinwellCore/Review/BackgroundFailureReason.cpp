#include "SkeinwellCore/Review/BackgroundFailureReason.hpp"

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell {

namespace {

std::string named(std::string_view host, std::string_view unnamed)
{
    return host.empty() ? std::string(unnamed) : std::string(host);
}

std::string briefOf(NetworkError::Kind kind, std::string_view host)
{
    switch (kind) {
    case NetworkError::Kind::notConnected:
        return "No network connection.";
    case NetworkError::Kind::cannotFindHost:
        return named(host, "The server") + " can\u2019t be found.";
    case NetworkError::Kind::dnsFailed:
        return "The proxy can\u2019t be found.";
    case NetworkError::Kind::cannotConnect:
        return named(host, "The server") + " can\u2019t be reached.";
    case NetworkError::Kind::timedOut:
        return named(host, "The server") + " didn\u2019t answer in time.";
    case NetworkError::Kind::tls:
        return "No secure connection to " + named(host, "the server") + ".";
    case NetworkError::Kind::other:
        break;
    }
    return "The exchange with " + named(host, "the server") + " failed.";
}

BackgroundFailureReason networkReason(NetworkError::Kind kind, std::string_view host)
{
    std::string detail = NetworkError::problem(kind, host) + ".";
    if (const std::string_view advice = NetworkError::advice(kind); !advice.empty())
        detail += " " + std::string(advice);
    return {briefOf(kind, host), std::move(detail)};
}

} // namespace

std::optional<BackgroundFailureReason> BackgroundFailureReason::of(
    const std::exception_ptr& error, std::string_view serviceHost)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const NetworkError& failure) {
        return networkReason(failure.kind(), failure.host());
    } catch (const AIServiceFailure& failure) {
        // The service's own sentence names no server; its code says that
        // the connection to it was what failed.
        if (failure.code() == "connection_unavailable" && failure.status() == 0)
            return networkReason(NetworkError::Kind::cannotConnect, serviceHost);
        return BackgroundFailureReason{{}, failure.message()};
    } catch (const std::exception& failure) {
        return BackgroundFailureReason{{}, failure.what()};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace skeinwell
