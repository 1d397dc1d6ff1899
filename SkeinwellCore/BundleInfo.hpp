#pragma once

#include <string_view>

namespace skeinwell {

// What identifies this application to the desktop and its services.
struct BundleInfo {
    // The fixed application id: the keyring's service attribute and the log
    // identifier. Fixed in the program, never read from the installation, so
    // a moved or renamed copy still finds its secrets.
    static constexpr const char* identifier = "com.skeinwell.Tavrin";

    // Build-time values (CMake cache variables of the same names: the
    // "TavrinAIServiceURL", "TavrinAIServiceModel" and
    // "TavrinAIServiceTokenPrefix" keys); empty when the build configures no
    // AI service. The token prefix is the four characters the service puts
    // before every session token it issues.
    static std::string_view aiServiceURL();
    static std::string_view aiServiceModel();
    static std::string_view aiServiceTokenPrefix();
};

} // namespace skeinwell
