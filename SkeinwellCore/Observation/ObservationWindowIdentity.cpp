#include "SkeinwellCore/Observation/ObservationWindowIdentity.hpp"

#include <cmath>
#include <string>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::ObservationWindowIdentity {

namespace {

bool isUsable(const ScreenRect& frame) { return frame.isFinite() && frame.hasPositiveSize(); }

bool framesAgree(const ScreenRect& a, const ScreenRect& b)
{
    return std::abs(a.x - b.x) <= frameTolerance && std::abs(a.y - b.y) <= frameTolerance
        && std::abs(a.width - b.width) <= frameTolerance && std::abs(a.height - b.height) <= frameTolerance;
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Window lists and accessibility disagree on dashes and surrounding blanks;
// the words are the same.
std::string normalizedTitle(std::string_view title)
{
    std::string text = Text::trimmed(Text::nfc(title));
    replaceEvery(text, " \u2014 ", " - ");
    replaceEvery(text, " \u2013 ", " - ");
    return text;
}

// The title without the application's own suffix: "Invoice 42 - Numbers"
// and "Invoice 42 - Numbers - Edited" both become "Invoice 42".
std::string undecorated(const std::string& title, const std::string& applicationName)
{
    const std::string suffix = " - " + applicationName;
    const std::size_t at = title.rfind(suffix);
    if (at == std::string::npos)
        return title;
    const std::string_view after = std::string_view(title).substr(at + suffix.size());
    if (after.empty() || after.starts_with(" - "))
        return title.substr(0, at);
    return title;
}

bool titlesAgree(std::string_view expectedTitle, std::string_view reportedTitle, std::string_view applicationName)
{
    const std::string expected = normalizedTitle(expectedTitle);
    const std::string reported = normalizedTitle(reportedTitle);
    if (expected.empty() || reported.empty())
        return false;
    if (expected == reported)
        return true;
    const std::string application = normalizedTitle(applicationName);
    if (application.empty())
        return false;
    return undecorated(expected, application) == undecorated(reported, application);
}

} // namespace

bool matches(std::string_view expectedTitle, std::optional<std::string_view> reportedTitle,
    std::string_view applicationName, ScreenRect expectedFrame, std::optional<ScreenRect> reportedFrame)
{
    if (!reportedTitle || !reportedFrame)
        return false;
    if (!isUsable(expectedFrame) || !isUsable(*reportedFrame) || !framesAgree(expectedFrame, *reportedFrame))
        return false;
    return titlesAgree(expectedTitle, *reportedTitle, applicationName);
}

} // namespace skeinwell::ObservationWindowIdentity
