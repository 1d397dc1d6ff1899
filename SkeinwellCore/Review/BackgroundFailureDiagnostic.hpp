#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;

// What is kept of a failed background review or setup guide for the
// diagnostics: where it failed, the service's code and status, and the
// service's identifier of the failed request. Nothing of the error's text.
struct BackgroundFailureDiagnostic {
    static constexpr std::string_view review = "review";
    static constexpr std::string_view guide = "guide";
    // Every failure that did not come from the AI service.
    static constexpr std::string_view localFailure = "local_failure";
    static constexpr std::string_view invalidRecord = "Invalid background failure diagnostic.";

    std::string stage{review};
    std::string code{localFailure};
    std::int64_t status = 0; // 100 to 599 for a service failure, else 0
    std::optional<std::string> requestID;

    BackgroundFailureDiagnostic() = default;
    // A stage other than "review" or "guide" is taken as "review". A service
    // failure keeps its code when known (else "service_unavailable"), its
    // status when a real HTTP status and its request identifier; any other
    // error is a local failure.
    BackgroundFailureDiagnostic(const std::exception_ptr& error, std::string_view stage);

    bool operator==(const BackgroundFailureDiagnostic&) const = default;

    nlohmann::json toJson() const;
    // Strict, then every rule above is checked again; a record that breaks
    // one fails with DecodingError "Invalid background failure diagnostic.".
    static BackgroundFailureDiagnostic fromJson(const JsonReader& reader);
};

} // namespace skeinwell
