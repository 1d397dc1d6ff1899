#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/BackgroundFailureReason.hpp"

namespace skeinwell {
namespace {

NetworkError lost(NetworkError::Kind kind, const std::string& host)
{
    return NetworkError(kind, 6, NetworkError::describe(kind, host), host);
}

// The sidebar names the server that could not be reached; Settings says
// what went wrong and what to do, without the manual review's "try again
// later", since automatic review tries again by itself.
TEST(BackgroundFailureReasonTest, AConnectionFailureNamesTheServerAnyOtherKeepsItsOwnMessage)
{
    using Kind = NetworkError::Kind;
    const std::string relay = "ai.tavrin.example";
    const struct {
        const char* name;
        std::exception_ptr error;
        std::optional<BackgroundFailureReason> reason;
    } cases[] = {
        {"a server that cannot be found", std::make_exception_ptr(lost(Kind::cannotFindHost, "api.openai.com")),
            BackgroundFailureReason{"api.openai.com can\u2019t be found.",
                "The server api.openai.com could not be found. Check the network connection."}},
        {"no network", std::make_exception_ptr(lost(Kind::notConnected, "api.openai.com")),
            BackgroundFailureReason{
                "No network connection.", "This computer is not connected to a network. Check the network connection."}},
        {"a server that does not answer", std::make_exception_ptr(lost(Kind::timedOut, "api.openai.com")),
            BackgroundFailureReason{
                "api.openai.com didn\u2019t answer in time.", "The server api.openai.com took too long to answer."}},
        {"the relaying service out of reach",
            std::make_exception_ptr(AIServiceFailure("connection_unavailable", 0, std::nullopt, std::nullopt,
                "Tavrin couldn\u2019t connect. Your work is saved; suggestions will try again shortly.")),
            BackgroundFailureReason{"ai.tavrin.example can\u2019t be reached.",
                "The server ai.tavrin.example could not be reached. Check the network connection."}},
        {"a busy service",
            std::make_exception_ptr(AIServiceFailure("service_busy", 503, 30, std::nullopt,
                "Tavrin is busy. Your work is saved; please try again shortly.")),
            BackgroundFailureReason{"", "Tavrin is busy. Your work is saved; please try again shortly."}},
        {"a reply that could not be used",
            std::make_exception_ptr(AnalysisError("Analysis: The API key was not accepted. Update it in Settings.")),
            BackgroundFailureReason{"", "Analysis: The API key was not accepted. Update it in Settings."}},
        {"a cancellation", std::make_exception_ptr(CancellationError()), std::nullopt},
        {"no error", std::exception_ptr(), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BackgroundFailureReason::of(row.error, relay), row.reason);
    }
}

} // namespace
} // namespace skeinwell
