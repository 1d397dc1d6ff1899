#include "Skeinwell/Workspace/GuideLink.hpp"

#include <QString>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"

namespace skeinwell {

std::optional<GuideLink> GuideLink::of(std::string_view address)
{
    if (Text::trimmed(address).empty())
        return std::nullopt;
    const std::optional<Url> url = Url::parse(address);
    if (!url)
        return std::nullopt;
    // Schemes are case-insensitive; only the two web schemes are handed to
    // the browser.
    const std::string scheme = Text::lowercased(url->scheme);
    return GuideLink{scheme == "http" || scheme == "https", std::string(address), url->host.value_or("")};
}

QVariantMap GuideLink::toVariant() const
{
    return {{"opens", opens}, {"address", QString::fromStdString(address)}, {"host", QString::fromStdString(host)}};
}

} // namespace skeinwell
