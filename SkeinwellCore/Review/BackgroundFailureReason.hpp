#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// Why the last automatic review or guide failed, told to the owner beside
// the hold or attention notice, whose own texts name no cause: a short line
// for the sidebar when the cause is a connection (which server could not be
// reached), and a sentence for Settings that says what went wrong and what
// to do.
struct BackgroundFailureReason {
    // "api.example.com can't be reached."; empty when the cause is not a
    // connection, which the sidebar then leaves to Settings.
    std::string brief;
    // "The server api.example.com could not be reached. Check the network
    // connection."; for any other failure, its own message.
    std::string detail;

    bool operator==(const BackgroundFailureReason&) const = default;

    // None for a cancellation, which is never a failure. `serviceHost` is
    // the host of the AI service the requests are relayed through, named
    // when the service reports that it could not be reached.
    static std::optional<BackgroundFailureReason> of(const std::exception_ptr& error, std::string_view serviceHost);
};

} // namespace skeinwell
