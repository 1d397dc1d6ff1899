#pragma once

#include <optional>
#include <string_view>

namespace skeinwell {

// What identifies this application to the desktop and its services.
struct BundleInfo {
    // The fixed application id: the keyring's service attribute and the log
    // identifier. Fixed in the program, never read from the installation, so
    // a moved or renamed copy still finds its secrets.
    static constexpr const char* identifier = "com.skeinwell.Tavrin";

    // Build-time values (CMake cache variables of the same names:
    // "TavrinAIServiceURL", "TavrinAIServiceModel"): present whenever the
    // build defines the variable, even as an empty text (an empty service URL
    // is a configured service that start-up then refuses); absent only when
    // it is not defined. The token prefix is the four characters the service
    // puts before every session token it issues; empty without a service.
    std::optional<std::string_view> aiServiceURL;
    std::optional<std::string_view> aiServiceModel;
    std::string_view aiServiceTokenPrefix;

    // The values this program was built with.
    static BundleInfo main();
};

} // namespace skeinwell
