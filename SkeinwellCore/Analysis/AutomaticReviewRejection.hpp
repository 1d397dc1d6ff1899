#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace skeinwell {

// A direct review answer that cannot be used. Nothing stored changes; the
// application defers the batch's observations for that model and scope
// instead of treating the review as failed. what() is the message.
class AutomaticReviewRejection : public std::exception {
public:
    static constexpr std::size_t maximumMessageCharacters = 600;

    // Keeps `error`'s description, redacted and then cut to its first 600
    // characters: cutting first could split a secret out of its pattern, and
    // redaction could lengthen the text past the limit.
    explicit AutomaticReviewRejection(const std::exception& error);

    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace skeinwell
