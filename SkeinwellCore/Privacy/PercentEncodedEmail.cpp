#include "SkeinwellCore/Privacy/PercentEncodedEmail.hpp"

#include <algorithm>
#include <string>

namespace skeinwell::RedactionScan {

namespace {

constexpr std::string_view encodedAt = "%40";

// How many of the sorted positions lie before `offset`.
std::size_t countBefore(const std::vector<std::size_t>& positions, std::size_t offset)
{
    return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), offset) - positions.begin());
}

} // namespace

std::vector<Span> percentEncodedEmailAddresses(std::string_view text)
{
    if (text.find(encodedAt) == std::string_view::npos)
        return {};
    // The text with each "%40" read as "@", and where those "@" stand in it:
    // the one e-mail scanner then finds the encoded addresses too, and each
    // offset maps back by the two bytes every earlier "%40" was longer.
    std::string readable;
    readable.reserve(text.size());
    std::vector<std::size_t> decodedAts;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, encodedAt.size()) == encodedAt) {
            decodedAts.push_back(readable.size());
            readable += '@';
            at += encodedAt.size();
        } else {
            readable += text[at++];
        }
    }
    std::vector<Span> found;
    for (const Span& span : emailAddresses(readable)) {
        const std::size_t atsBefore = countBefore(decodedAts, span.begin);
        const std::size_t atsWithin = countBefore(decodedAts, span.end) - atsBefore;
        if (atsWithin > 0)
            found.push_back({span.begin + 2 * atsBefore, span.end + 2 * (atsBefore + atsWithin)});
    }
    return found;
}

} // namespace skeinwell::RedactionScan
