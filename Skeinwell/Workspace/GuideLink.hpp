#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QVariantMap>

namespace skeinwell {

// How a guide shows an address it was given (a source of a step, a module's
// documentation page). Stored guides are read tolerantly, so any scheme can
// arrive: only web addresses become links; another address is shown as
// plain text, and text that is no address at all is not shown.
struct GuideLink {
    bool opens = false; // a link the browser opens; otherwise plain text
    std::string address; // as given
    std::string host; // empty when the address has none

    bool operator==(const GuideLink&) const = default;

    // None for blank text and for text that does not parse as an address.
    static std::optional<GuideLink> of(std::string_view address);

    // {"opens", "address", "host"} for the views.
    QVariantMap toVariant() const;
};

} // namespace skeinwell
